#include "engine/KeywordSpellings.h"

namespace zelvaro {

KeywordSpellings::KeywordSpellings(const QList<QByteArray> &keywords, QByteArrayView extension)
{
    qsizetype total = 0;
    for (const QByteArray &k : keywords)
        total += k.size();
    m_plus.reserve(total);
    m_minus.reserve(total);
    m_target.reserve(total + keywords.size() * extension.size());
    m_offsets.reserve(size_t(keywords.size()) + 1);
    m_targetOffsets.reserve(size_t(keywords.size()) + 1);

    m_offsets.push_back(0);
    m_targetOffsets.push_back(0);
    for (const QByteArray &k : keywords) {
        const qsizetype at = m_minus.size();
        m_plus.append(k);
        m_minus.append(k);
        for (qsizetype j = at; j < m_minus.size(); ++j) {
            if (m_minus[j] == ' ') {
                m_plus[j] = '+';
                m_minus[j] = '-';
            }
        }
        m_offsets.push_back(m_minus.size());
        m_target.append(QByteArrayView(m_minus).sliced(at)).append(extension);
        m_targetOffsets.push_back(m_target.size());
    }
}

} // namespace zelvaro
