// The page-name and link-address rules against plain readings of them: a keyword is refused
// exactly when its file name would not be a plain visible file, and a link address decodes back
// to its file name, holds none of the bytes an address cannot carry, and equals the name when the
// name needs no encoding.
#include "FuzzCheck.h"
#include "engine/compose/KeywordSpellings.h"
#include "settings/KeywordNames.h"
#include "settings/ProjectSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace zelvaro;

namespace {

// A path segment's bytes by RFC 3986, less "'" (the end of the href), "&" (an HTML entity) and
// ":" (a scheme).
bool addressMayHold(char c)
{
    static const QByteArray kept("-._~!$()*+,;=@");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || kept.contains(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the page kind, the rest is the keyword.
    const PageKind kind = PageKinds[data[0] % std::size(PageKinds)].kind;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString keyword = QString::fromUtf8(bytes);
    const QByteArray local = keyword.toLocal8Bit();
    const QByteArray extension = pageExtension(kind).toLatin1();

    QByteArray expectedName = local;
    expectedName.replace(' ', '-');
    expectedName += extension;
    const QByteArray name = pageFileNameFor(keyword, kind);
    FUZZ_CHECK(name == expectedName);

    bool control = false;
    for (const QChar c : keyword)
        control = control || c.unicode() < 0x20 || c.unicode() == 0x7f;
    const bool usable = !local.isEmpty() && !local.startsWith('.') && !local.contains('/')
        && !local.contains('\\') && !control && !keyword.contains(QChar::ReplacementCharacter)
        && name.size() <= LongestFileName;
    const QString refusal = keywordNameRefusal(keyword, kind);
    FUZZ_CHECK(refusal.isEmpty() == usable);
    for (const QChar c : shownKeyword(keyword))
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7f && c != QChar::ReplacementCharacter);

    // The same name alone and beside a plain one: whether the run encodes at all must not
    // change an address.
    for (const QList<QByteArray> &keywords :
        {QList<QByteArray> {local}, QList<QByteArray> {"plain", local}}) {
        const KeywordSpellings spellings(keywords, extension);
        const int at = int(keywords.size()) - 1;
        FUZZ_CHECK(spellings.fileName(at) == expectedName);
        const QByteArray address = spellings.linkTarget(at);
        FUZZ_CHECK(QByteArray::fromPercentEncoding(address) == expectedName);
        for (const char c : address)
            FUZZ_CHECK(addressMayHold(c) || c == '%');
        bool plain = true;
        for (const char c : expectedName)
            plain = plain && addressMayHold(c);
        if (plain)
            FUZZ_CHECK(address == expectedName);
        FUZZ_CHECK(KeywordSpellings::linkAddress(expectedName) == address);
    }
    return 0;
}
