#pragma once

#include <QString>
#include <QStringList>

namespace zelvaro {

// The keywords of a bulk text, one per line: a line ends at CR LF, a lone LF or a lone CR; a
// break at the very end gives no empty last entry; blank lines give empty entries; nothing is
// trimmed or compared.
QStringList splitKeywordText(const QString &text);

// The keywords of a keyword file's bytes, decoded from the local 8-bit encoding.
QStringList splitKeywordBytes(const QByteArray &bytes);

} // namespace zelvaro
