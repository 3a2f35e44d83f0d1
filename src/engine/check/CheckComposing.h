#pragma once

#include "engine/check/RunCheck.h"
#include "engine/compose/PageComposer.h"
#include "engine/similarity/PageSimilarity.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <atomic>
#include <optional>

namespace zelvaro {

// The placeholders left in a run of pages: each once, in order of first appearance, with the
// number of pages holding it.
struct UnfilledPlaceholders
{
    // Column names are reported whatever bytes they hold.
    QList<QByteArray> columnNames;
    QList<QByteArray> tokens;
    QHash<QByteArray, int> pagesHolding;
    // Positions of the pages that would be larger than PageText::LargestPage, in list order.
    QList<int> tooLarge;

    void add(const QByteArray &token, int pages)
    {
        auto it = pagesHolding.find(token);
        if (it == pagesHolding.end()) {
            tokens.append(token);
            it = pagesHolding.insert(token, 0);
        }
        *it += pages;
    }
    void lookAt(const QByteArray &page)
    {
        for (const QByteArray &token : placeholdersIn(page, columnNames))
            add(token, 1);
    }
    void append(const UnfilledPlaceholders &later)
    {
        for (const QByteArray &token : later.tokens)
            add(token, later.pagesHolding.value(token));
        tooLarge.append(later.tooLarge);
    }
};

// Composes every keyword's page and looks at it, on threads threads (each with room of its
// own, taking the next few pages in turn); the pages the files end up holding are sketched for
// similarity, when given, on the thread that composed them. A page too large to compose is
// listed and left out. What is found is the same for any number of threads. Once
// *stopRequested is true no further page is composed and nothing is returned; pagesComposed,
// when given, counts the pages as they are done, for another thread to read.
std::optional<UnfilledPlaceholders> composeEveryPage(PageComposer &composer, int threads,
    PageSimilarity *similarity, const QList<QByteArray> &columnNames,
    const std::atomic<bool> *stopRequested = nullptr, std::atomic<int> *pagesComposed = nullptr);

} // namespace zelvaro
