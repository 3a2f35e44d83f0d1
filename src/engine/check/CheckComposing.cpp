/*
 * Composes the pages in turns spread over threads, each thread working in its own room and each
 * turn filling its own result, so no two threads write to the same findings. Once all have
 * finished, the turns' results are added up in turn order, which keeps the tokens in order of
 * first appearance.
 */
#include "engine/check/CheckComposing.h"

#include "platform/ParallelItems.h"

#include <memory>
#include <vector>

namespace zelvaro {

std::optional<UnfilledPlaceholders> composeEveryPage(PageComposer &composer, int threads,
    PageSimilarity *similarity, const QList<QByteArray> &columnNames,
    const std::atomic<bool> *stopRequested, std::atomic<int> *pagesComposed)
{
    ParallelItems pages(composer.keywordCount(), threads);
    pages.setStopFlag(stopRequested);

    // What each turn's pages left unfilled, joined in list order at the end: the same whatever
    // thread composed which turn.
    std::vector<UnfilledPlaceholders> foundByTurn(size_t(pages.turns()));
    for (UnfilledPlaceholders &found : foundByTurn)
        found.columnNames = columnNames;
    // Each thread's room: made here, used only by that thread.
    struct Room
    {
        PageComposer::Scratch scratch;
        std::vector<PageSlice> slices;
    };
    std::vector<std::unique_ptr<Room>> rooms;
    rooms.reserve(size_t(pages.threads()));
    for (int t = 0; t < pages.threads(); ++t)
        rooms.push_back(std::make_unique<Room>());

    const bool done = pages.run([&](int position, int thread) {
        Room &room = *rooms[size_t(thread)];
        UnfilledPlaceholders &found = foundByTurn[size_t(pages.turnOf(position))];
        // When several keywords write the same file, only the last page stays in it, so only that
        // one gives slices and is measured; the others are still searched for placeholders.
        const bool measured = similarity && composer.isLastOfFile(position);
        try {
            const QByteArray page
                = composer.composePage(position, room.scratch, measured ? &room.slices : nullptr);
            found.lookAt(page);
            if (measured)
                similarity->add(composer.fileOf(position), page, room.slices);
        } catch (const PageTooLarge &) {
            found.tooLarge.append(position);
        }
        if (pagesComposed)
            pagesComposed->fetch_add(1, std::memory_order_relaxed);
    });

    // A stopped run has pages nobody looked at, so the partial counts are dropped, not joined.
    if (!done)
        return std::nullopt;
    UnfilledPlaceholders found;
    found.columnNames = columnNames;
    // A token on 2 pages of one turn and 3 of a later one comes out once, with 5.
    for (const UnfilledPlaceholders &turn : foundByTurn)
        found.append(turn);
    return found;
}

} // namespace zelvaro
