// Page composition against the plain meaning of its steps: each replacement is QByteArray's
// replace-all on the page so far. The input is a template, then tokens and values, all separated
// by 0xff; a token starting with '!' stands for the placeholder "%%rest%%", any other for "%"
// followed by it.
#include "FuzzCheck.h"
#include "engine/compose/PageText.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

using namespace zelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One cache for every input, as for the pages of a run.
    static PageTextCache cache;
    const QList<QByteArray> parts
        = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\xff');
    QByteArray expected = parts.value(0);
    PageText page(expected, cache);
    for (qsizetype i = 1; i + 1 < parts.size() && i < 40; i += 2) {
        const QByteArray &part = parts.at(i);
        const QByteArray token = part.startsWith('!') ? "%%" + part.mid(1) + "%%" : '%' + part;
        const QByteArray &value = parts.at(i + 1);
        // Values that hold their own token grow the page geometrically: past a megabyte the
        // input says nothing new, only slowly.
        if (expected.size() + expected.count(token) * value.size() > (1 << 20))
            break;
        page.replace(token, value);
        expected.replace(token, value);
        FUZZ_CHECK(page.text() == expected);
    }
    FUZZ_CHECK(page.text() == expected);
    return 0;
}
