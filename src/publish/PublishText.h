#pragma once

#include <QCoreApplication>
#include <QString>

namespace zelvaro {

// The messages of an upload share one translation context, whichever file words them.
inline QString publishText(const char *text)
{
    return QCoreApplication::translate("FolderPublisher", text);
}

} // namespace zelvaro
