/*
 * Brings keyword text in from a descriptor or file and turns it into a list, one entry per line.
 * The reading functions collect raw bytes within the size limits, keywordBytesRefusal judges the
 * result, and the split functions decode and cut it. A caller has to ask for the refusal before
 * splitting: too long an input comes back with empty bytes, which would split like an empty file,
 * and the split itself does not check the encoding.
 */
#include "settings/KeywordText.h"

#include "platform/FileSystemError.h"
#include "platform/LineBreaks.h"
#include "platform/SystemCalls.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <fcntl.h>

namespace zelvaro {

QStringList splitKeywordText(const QString &text)
{
    QStringList lines;
    forEachLine(text.constData(), text.size(),
        [&](qsizetype start, qsizetype length) { lines.append(text.mid(start, length)); });
    return lines;
}

QStringList splitKeywordBytes(const QByteArray &bytes)
{
    return splitKeywordText(QString::fromLocal8Bit(bytes));
}

// Leaves fd open in every case; closing it is the caller's task.
KeywordBytes readKeywordStream(int fd, const QString &name)
{
    KeywordBytes read;
    // Line breaks seen so far, a CR LF counted once at its CR, even across two reads.
    qsizetype breaks = 0;
    bool afterCr = false;
    char buffer[65536];
    for (;;) {
        // One byte past the limit is asked for, so exactly 64 MB passes and a single byte more is
        // noticed. Room stays at least 1 here, since a larger total has already returned; a read
        // of 0 bytes would look like the end.
        const qint64 room = MaxKeywordBytes + 1 - read.bytes.size();
        const qsizetype got
            = SystemCalls::readSome(fd, buffer, qsizetype(qMin<qint64>(room, sizeof buffer)));
        if (got < 0)
            throw FileSystemError(name, SystemCalls::reasonFor(errno));
        if (got == 0)
            break;
        for (qsizetype i = 0; i < got; ++i) {
            const char c = buffer[i];
            // For "a", CR, LF, "b", LF the CR counts 1, the LF after it is skipped and the last LF
            // makes 2.
            if (c == '\r' || (c == '\n' && !afterCr))
                ++breaks;
            afterCr = c == '\r';
        }
        read.bytes.append(buffer, got);
        if (read.bytes.size() > MaxKeywordBytes || breaks > MaxKeywordLines) {
            read.tooLong = true;
            read.bytes.clear();
            return read;
        }
    }
    // Text after the last break is one more line.
    const bool openLine
        = !read.bytes.isEmpty() && read.bytes.back() != '\n' && read.bytes.back() != '\r';
    // 32767 breaks and an open line make 32768 lines and pass; 32768 breaks pass only when nothing
    // follows the last one.
    if (breaks + (openLine ? 1 : 0) > MaxKeywordLines) {
        read.tooLong = true;
        read.bytes.clear();
    }
    return read;
}

KeywordBytes readKeywordFile(const QString &path)
{
    // A blocking open: a FIFO such as the one behind <(sort list) is a fair keyword file.
    const int fd = SystemCalls::openPath(QFile::encodeName(path), O_RDONLY);
    if (fd < 0)
        throw FileSystemError(path, SystemCalls::reasonFor(errno));
    try {
        KeywordBytes read = readKeywordStream(fd, path);
        SystemCalls::closeFd(fd);
        return read;
    } catch (...) {
        SystemCalls::closeFd(fd);
        throw;
    }
}

bool isValidUtf8(QByteArrayView bytes)
{
    return firstInvalidUtf8Byte(bytes) < 0;
}

qsizetype firstInvalidUtf8Byte(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Text is mostly ASCII: eight bytes at a time while no high bit is set.
        while (n - i >= 8) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            // The mask holds the top bit of each of the eight bytes, so the test does not depend
            // on byte order.
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        // The eight-byte steps can end exactly at the end of the text, where p[i] would lie
        // outside it.
        if (i == n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        qsizetype length = 0;
        // These bounds hold for the second byte only; later bytes take the full 80 to BF. For E0
        // 80 80 low is A0, so the second byte fails and the index of E0 is returned.
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            if (c == 0xe0)
                low = 0xa0; // overlong
            else if (c == 0xed)
                high = 0x9f; // surrogates
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            if (c == 0xf0)
                low = 0x90; // overlong
            else if (c == 0xf4)
                high = 0x8f; // past U+10FFFF
        } else {
            return i;
        }
        // A sequence cut off by the end is reported at its lead byte, and the reads below stay
        // inside the text.
        if (n - i < length)
            return i;
        if (p[i + 1] < low || p[i + 1] > high)
            return i;
        for (qsizetype k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xbf)
                return i;
        }
        i += length;
    }
    return -1;
}

qsizetype firstInvalidUtf8Line(QByteArrayView text)
{
    qsizetype number = 0;
    qsizetype found = 0;
    forEachLine(text.data(), text.size(), [&](qsizetype start, qsizetype length) {
        ++number;
        // The walk goes on after a bad line, so only the first one may set found.
        if (found == 0 && !isValidUtf8(text.sliced(start, length)))
            found = number;
    });
    return found;
}

QString keywordBytesRefusal(const KeywordBytes &read, const QString &source)
{
    // Has to come first: the bytes are empty in this case and would pass as valid UTF-8.
    if (read.tooLong)
        return QCoreApplication::translate(
            "KeywordText", "The keywords from %1 run past %2 lines or 64 MB; no keyword was added.")
            .arg(source)
            .arg(MaxKeywordLines);
    // Decoding would turn each bad byte into U+FFFD, and two different keywords into one.
    const qsizetype bad = firstInvalidUtf8Line(read.bytes);
    if (bad > 0)
        return QCoreApplication::translate("KeywordText",
            "Line %1 of the keywords from %2 is not valid UTF-8 text; no keyword was added.")
            .arg(bad)
            .arg(source);
    return {};
}

} // namespace zelvaro
