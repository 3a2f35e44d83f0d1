#pragma once

#include "settings/InputRefusal.h"
#include "settings/ProjectSettings.h"

#include <QString>

namespace zelvaro {

// Whether path, taken literally, names an existing visible folder that can be listed. A trailing
// separator is allowed.
bool isUsableFolder(const QString &path);

// Whether path, taken literally, names an existing visible regular file after links (read-only
// counts); FIFOs, sockets and devices do not.
bool isUsableFile(const QString &path);

// Whether path names an existing visible folder that can be entered, listable or not.
bool isUsableSaveFolder(const QString &path);

// Whether the last component of path is hidden: a name starting with a dot, "." and ".." aside.
bool isHiddenName(const QString &path);

// Whether address is an http:// or https:// address with a host, without query or fragment,
// that page file names can be appended to.
bool isUsableSiteAddress(const QString &address);

// The refusal of a list of count keywords, too long for a run (more than MaxKeywords), or an
// accepting value.
InputRefusal keywordCountRefusal(qsizetype count);

// Whether the checks ask for a save folder: a run writes into it; a check or a preview writes
// nothing and looks into one only when it is given.
enum class SaveFolderNeed { Required, WhenGiven };

// The first check that refuses these settings, or an accepting value when every input is
// acceptable. Every rule a run must meet before it starts lives here. When accepting, sets
// *linksPerBlock to the link count as the composer takes it (RandomLinkCount in the random
// mode), so the typed count is read once. Creates and writes nothing.
InputRefusal firstRefusal(const ProjectSettings &settings, int *linksPerBlock = nullptr,
    SaveFolderNeed need = SaveFolderNeed::Required);
// The same, then the rules for the files of files: a report path at which a folder, device, FIFO
// or socket stands is refused (a regular file or a symbolic link there is replaced).
InputRefusal firstRefusal(const ProjectSettings &settings, const RunFiles &files,
    int *linksPerBlock = nullptr, SaveFolderNeed need = SaveFolderNeed::Required);

} // namespace zelvaro
