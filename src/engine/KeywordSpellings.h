#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <vector>

namespace zelvaro {

// The plus and minus spellings of every keyword of a run, its page's file name (the minus
// spelling and the page extension) and the link target of that file, made once per run. Each kind
// lives in one buffer, so a page takes its spellings without allocating, and a large list costs
// little memory.
class KeywordSpellings
{
public:
    KeywordSpellings(const QList<QByteArray> &keywords, QByteArrayView extension);

    // Views into the buffers, valid as long as this object.
    QByteArray plus(int i) const { return slice(m_plus, m_offsets, i); }
    QByteArray minus(int i) const { return slice(m_minus, m_offsets, i); }
    // The page's file name, by pageFileNameFor's rule; a view valid as long as this object.
    QByteArrayView fileName(int i) const { return slice(m_target, m_targetOffsets, i); }
    // The file name with the bytes an address cannot hold as they are percent-encoded.
    QByteArray linkTarget(int i) const
    {
        return m_encoded ? slice(m_link, m_linkOffsets, i) : slice(m_target, m_targetOffsets, i);
    }

    // name as a relative address of the file: every byte but ASCII letters, digits and
    // "-._~!$()*+,;=@" percent-encoded, so that no name makes a scheme, an absolute path, an
    // HTML entity or the end of the quoted href.
    static QByteArray linkAddress(QByteArrayView name);

private:
    static QByteArray slice(const QByteArray &buffer, const std::vector<qsizetype> &offsets, int i)
    {
        const qsizetype from = offsets[size_t(i)];
        return QByteArray::fromRawData(buffer.constData() + from, offsets[size_t(i) + 1] - from);
    }

    QByteArray m_plus;
    QByteArray m_minus;
    QByteArray m_target;
    std::vector<qsizetype> m_offsets; // keyword i is [offsets[i], offsets[i + 1])
    std::vector<qsizetype> m_targetOffsets; // likewise in m_target
    // Made only when some name needs encoding, which keeps the usual run as fast as ever.
    bool m_encoded = false;
    QByteArray m_link;
    std::vector<qsizetype> m_linkOffsets;
};

} // namespace zelvaro
