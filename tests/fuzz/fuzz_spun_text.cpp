// Spun text against a plain recursive reading of it: find each '{' its '}' by counting depth,
// split at the bars of depth zero, take the scripted alternative and read it again. The first
// eight bytes of the input are the script of choices (used in turn, over and over), the rest is
// the text. Broken braces are checked against the same reading, with lines split as everywhere.
#include "FuzzCheck.h"
#include "engine/compose/SpunText.h"
#include "platform/LineBreaks.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

using namespace zelvaro;

namespace {

struct Script
{
    QByteArray choices;
    QList<int> asked;

    int choose(int count)
    {
        asked.append(count);
        if (choices.isEmpty())
            return 0;
        return quint8(choices.at((asked.size() - 1) % choices.size())) % count;
    }
};

// The '}' closing the '{' at open, or -1 when none does.
qsizetype closing(const QByteArray &text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return i;
    }
    return -1;
}

// The bars between open and close at depth zero.
QList<qsizetype> ownBars(const QByteArray &text, qsizetype open, qsizetype close)
{
    QList<qsizetype> bars;
    int depth = 0;
    for (qsizetype i = open + 1; i < close; ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}')
            --depth;
        else if (text[i] == '|' && depth == 0)
            bars.append(i);
    }
    return bars;
}

void spinPlainly(
    const QByteArray &text, qsizetype from, qsizetype end, Script &script, QByteArray &out)
{
    for (qsizetype i = from; i < end; ++i) {
        const qsizetype close = text[i] == '{' ? closing(text, i) : -1;
        if (close < 0) {
            out += text[i];
            continue;
        }
        const QList<qsizetype> bars = ownBars(text, i, close);
        if (bars.isEmpty()) {
            out += '{';
            spinPlainly(text, i + 1, close, script, out);
            out += '}';
        } else {
            QList<qsizetype> edges {i};
            edges += bars;
            edges += close;
            const int k = script.choose(int(bars.size()) + 1);
            spinPlainly(text, edges[k] + 1, edges[k + 1], script, out);
        }
        i = close;
    }
}

QList<SpunText::BrokenBrace> brokenPlainly(const QByteArray &text)
{
    // Inside a pair or not; unmatched braces are those no pair accounts for.
    QList<bool> inPair(text.size(), false);
    QList<bool> matched(text.size(), false);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype close = text[i] == '{' ? closing(text, i) : -1;
        if (close < 0)
            continue;
        matched[i] = matched[close] = true;
        for (qsizetype j = i; j <= close; ++j)
            inPair[j] = true;
    }
    const auto unmatched
        = [&](qsizetype i) { return (text[i] == '{' || text[i] == '}') && !matched[i]; };
    const auto outsideBar = [&](qsizetype i) { return text[i] == '|' && !inPair[i]; };

    QList<SpunText::BrokenBrace> found;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!unmatched(i))
            continue;
        bool bar = false;
        const int step = text[i] == '{' ? 1 : -1;
        for (qsizetype j = i + step; j >= 0 && j < text.size() && !unmatched(j); j += step)
            bar = bar || outsideBar(j);
        if (!bar)
            continue;
        int line = 0;
        forEachLine(text.constData(), text.size(), [&](qsizetype start, qsizetype) {
            if (start <= i)
                ++line;
        });
        found.append({i, line, text[i]});
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reading is quadratic and recursive: long inputs say nothing new to it.
    if (size > 8192)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray choices = input.left(8);
    const QByteArray text = input.mid(8);

    Script fast {choices, {}};
    const QByteArray spun = SpunText::spin(text, [&fast](int count) { return fast.choose(count); });
    Script plain {choices, {}};
    QByteArray expected;
    spinPlainly(text, 0, text.size(), plain, expected);
    FUZZ_CHECK(spun == expected);
    FUZZ_CHECK(fast.asked == plain.asked);

    FUZZ_CHECK(SpunText::brokenBraces(text) == brokenPlainly(text));
    return 0;
}
