#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace zelvaro {

// The text of a page being composed, with the positions of its '%' characters kept beside it.
// Every placeholder starts with "%%", so a replacement step only has to look at those positions
// instead of searching the whole page, which keeps dozens of steps per page cheap.
class PageText
{
public:
    explicit PageText(QByteArray text = {});

    // Replaces every occurrence of token (which starts with '%'), left to right and without
    // overlaps, by value; the inserted text is not searched again by this call.
    void Replace(QByteArrayView token, QByteArrayView value);

    const QByteArray &Text() const { return m_text; }

private:
    QByteArray m_text;
    std::vector<qsizetype> m_percents;
};

} // namespace zelvaro
