#pragma once

#include "engine/compose/PageText.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace zelvaro {

struct ProjectSettings;

// The five ad blocks of a run: each snippet with every "google_id" replaced by the publisher ID,
// filled in the order skyscraper, large rectangle, leaderboard, banner, link unit.
class AdCodes
{
public:
    AdCodes(QByteArrayView publisherId, QByteArrayView skyscraper, QByteArrayView largeRectangle,
        QByteArrayView leaderboard, QByteArrayView banner, QByteArrayView linkUnit);
    // From a run's settings, in the local 8-bit encoding.
    explicit AdCodes(const ProjectSettings &settings);

    // The page text with the five ad placeholders replaced; nothing else changes.
    QByteArray insertInto(QByteArrayView content) const;
    void insertInto(PageText &page) const;
    // The blocks put in, which stay as they are while the codes live.
    void appendBlocks(std::vector<QByteArrayView> &to) const
    {
        for (const QByteArray &block : m_blocks)
            to.push_back(block);
    }

private:
    QByteArray m_blocks[5];
};

} // namespace zelvaro
