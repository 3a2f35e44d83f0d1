#pragma once

#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zelvaro {

// The file name a keyword's page gets: the keyword in the local encoding, spaces as "-", then
// the extension (".php", ".html" or ".htm"). The one rule for page names.
QByteArray pageFileNameFor(const QString &keyword, PageKind kind);
// The same for a keyword already in the local encoding, appended to names.
void appendPageFileName(QByteArray &names, QByteArrayView localKeyword, QByteArrayView extension);

// The longest file name most file systems take, in bytes.
inline constexpr qsizetype LongestFileName = 255;

// Why the page of keyword cannot be written as a plain visible file, or the empty text when it
// can: an empty keyword, one starting with a dot, one holding "/", "\", a control character
// (below U+0020, or DEL) or U+FFFD (what a byte that is not UTF-8 was read as), or one whose
// file name is longer than LongestFileName bytes.
QString keywordNameRefusal(const QString &keyword, PageKind kind);

// The refusal for the first keyword of settings whose page cannot be written; empty when none.
QString firstKeywordNameRefusal(const ProjectSettings &settings);

// Text as a message shows it: control characters as \xNN and U+FFFD as \ufffd, the rest as
// typed, so that no message can move the terminal's cursor or hide a byte.
QString shownText(const QString &text);
// A keyword as a message shows it: shownText.
inline QString shownKeyword(const QString &keyword)
{
    return shownText(keyword);
}

} // namespace zelvaro
