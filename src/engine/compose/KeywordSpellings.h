#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include "pools/RandomSource.h"

#include <vector>

namespace zelvaro {

// The plain, plus and minus spellings of every keyword of a run, its page's file name (the minus
// spelling and the page extension) and the link target of that file, made once per run. A keyword's
// spellings lie side by side in one buffer: pages draw keywords at random, and one keyword then
// costs a look at one entry and a few bytes next to each other, not one buffer per kind.
class KeywordSpellings
{
public:
    KeywordSpellings(const QList<QByteArray> &keywords, QByteArrayView extension);

    int count() const { return int(m_entries.size()); }
    // Views into the buffer, valid as long as this object.
    QByteArray plain(int i) const { return view(m_entries[size_t(i)].at, i); }
    QByteArray plus(int i) const { return view(m_entries[size_t(i)].at + size(i), i); }
    QByteArray minus(int i) const { return view(m_entries[size_t(i)].at + 2 * size(i), i); }
    // The page's file name, by pageFileNameFor's rule; a view valid as long as this object.
    QByteArrayView fileName(int i) const
    {
        return {
            m_bytes.constData() + m_entries[size_t(i)].at + 2 * size(i), size(i) + m_extensionSize};
    }
    // The file name with the bytes an address cannot hold as they are percent-encoded.
    QByteArray linkTarget(int i) const
    {
        const Entry &e = m_entries[size_t(i)];
        if (e.linkSize < 0)
            return QByteArray::fromRawData(fileName(i).data(), fileName(i).size());
        return QByteArray::fromRawData(
            m_bytes.constData() + e.at + 3 * qsizetype(e.size) + m_extensionSize, e.linkSize);
    }

    // randomKeywordIndex's draw over these keywords: the same positions from the same stream.
    int randomOther(QByteArrayView avoid, RandomSource &random) const;

    // name as a relative address of the file: every byte but ASCII letters, digits and
    // "-._~!$()*+,;=@" percent-encoded, so that no name makes a scheme, an absolute path, an
    // HTML entity or the end of the quoted href.
    static QByteArray linkAddress(QByteArrayView name);

private:
    // Keyword i is at m_bytes[at]: plain, plus, minus and the extension, then, only when the file
    // name needs encoding, its link target.
    struct Entry
    {
        qsizetype at;
        qint32 size;
        qint32 linkSize; // -1: the link target is the file name
    };

    qsizetype size(int i) const { return m_entries[size_t(i)].size; }
    QByteArray view(qsizetype at, int i) const
    {
        return QByteArray::fromRawData(m_bytes.constData() + at, size(i));
    }

    QByteArray m_bytes;
    std::vector<Entry> m_entries;
    qsizetype m_extensionSize;
};

} // namespace zelvaro
