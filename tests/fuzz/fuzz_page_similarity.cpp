// The reading of a page's visible text against what it must give: words read again, one space
// apart, are the same words; the shingles are those of that plain text; a page is 100 % alike
// to itself when it has words and 0 % when it has none.
#include "FuzzCheck.h"
#include "engine/PageSimilarity.h"

#include <QByteArray>
#include <QByteArrayList>

#include <cstddef>
#include <cstdint>

using namespace zelvaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray page(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArrayList words = PageSimilarity::words(page);
    const QByteArray plain = words.join(' ');
    FUZZ_CHECK(PageSimilarity::words(plain) == words);
    for (const QByteArray &word : words)
        FUZZ_CHECK(!word.isEmpty());

    const std::vector<quint64> shingles = PageSimilarity::shingles(page);
    FUZZ_CHECK(PageSimilarity::shingles(plain) == shingles);
    FUZZ_CHECK(shingles.size() <= size_t(qMax<qsizetype>(1, words.size() - 4)));
    FUZZ_CHECK(shingles.empty() == words.isEmpty());

    PageSimilarity similarity(2, 85);
    similarity.add(0, page);
    similarity.add(1, plain);
    FUZZ_CHECK(similarity.similarity(0, 1) == (words.isEmpty() ? 0 : 100));
    return 0;
}
