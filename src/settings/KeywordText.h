#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace zelvaro {

// The keywords of a bulk text, one per line: a line ends at CR LF, a lone LF or a lone CR; a
// break at the very end gives no empty last entry; blank lines give empty entries; nothing is
// trimmed or compared.
QStringList splitKeywordText(const QString &text);

// The keywords of a keyword file's bytes, decoded from the local 8-bit encoding.
QStringList splitKeywordBytes(const QByteArray &bytes);

// How much keyword text one file or stream may bring: reading stops past either limit.
inline constexpr qsizetype MaxKeywordLines = 32768;
inline constexpr qint64 MaxKeywordBytes = qint64(64) << 20;

// Keyword bytes as read, or the news that there were too many.
struct KeywordBytes
{
    QByteArray bytes;
    bool tooLong = false;
};

// Reads a descriptor to its end, or until it holds more than MaxKeywordLines lines or
// MaxKeywordBytes bytes. Throws FileSystemError naming name.
KeywordBytes readKeywordStream(int fd, const QString &name);
// Opens a keyword file, which may be a pipe, and reads it the same way. Throws FileSystemError.
KeywordBytes readKeywordFile(const QString &path);

// Whether bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);
// Where the first byte sequence that is not well-formed UTF-8 starts; -1 when there is none.
qsizetype firstInvalidUtf8Byte(QByteArrayView bytes);
// The number, from 1, of the first line of text that is not valid UTF-8; 0 when all are.
qsizetype firstInvalidUtf8Line(QByteArrayView text);

// Why keywords read from source (a quoted file name, or "standard input") are refused, or the
// empty text when they can be split.
QString keywordBytesRefusal(const KeywordBytes &read, const QString &source);

} // namespace zelvaro
