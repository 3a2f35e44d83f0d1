// Keyword text splitting against a plain reading (CR LF and lone CR become LF, split at LF, no
// entry after a final break), the UTF-8 check against Qt's decoder, and the
// bounded reader against the bytes it was given.
#include "FuzzCheck.h"
#include "settings/KeywordText.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

using namespace zelvaro;

namespace {

QStringList plainSplit(QString text)
{
    if (text.isEmpty())
        return {};
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (text.endsWith(u'\n'))
        lines.removeLast();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    FUZZ_CHECK(splitKeywordText(text) == plainSplit(text));

    // Qt's decoder as the judge, a leading byte order mark kept as a character.
    const bool valid = isValidUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8,
        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    FUZZ_CHECK(valid == !decoder.hasError());
    if (valid)
        FUZZ_CHECK(decoded.toUtf8() == bytes);
    const qsizetype bad = firstInvalidUtf8Line(bytes);
    FUZZ_CHECK((bad == 0) == valid);
    if (!valid) {
        // The named line is the first that fails on its own.
        const QList<QByteArray> lines
            = QByteArray(bytes).replace("\r\n", "\n").replace('\r', '\n').split('\n');
        FUZZ_CHECK(bad <= lines.size());
        for (qsizetype i = 0; i + 1 < bad; ++i)
            FUZZ_CHECK(isValidUtf8(lines.at(i)));
        FUZZ_CHECK(!isValidUtf8(lines.at(bad - 1)));
    }

    static const int fd = ::memfd_create("keywords", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    FUZZ_CHECK(::pwrite(fd, data, size, 0) == ssize_t(size));
    FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
    const KeywordBytes read = readKeywordStream(fd, QStringLiteral("input"));
    FUZZ_CHECK(!read.tooLong);
    FUZZ_CHECK(read.bytes == bytes);
    FUZZ_CHECK(keywordBytesRefusal(read, QStringLiteral("input")).isEmpty() == valid);
    return 0;
}
