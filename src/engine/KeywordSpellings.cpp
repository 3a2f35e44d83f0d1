/*
 * Builds the spellings, file names and link targets of all keywords in a few shared buffers, with
 * offset tables marking where each entry starts and ends. The constructor fills the buffers in one
 * pass, then looks for a byte that a link cannot hold as it is. Only if it finds one does it make
 * a separate buffer of encoded links; otherwise the file names serve as link targets.
 */
#include "engine/KeywordSpellings.h"

#include "settings/KeywordNames.h"

namespace zelvaro {

namespace {

// What a path segment may hold as it is (RFC 3986's pchar, less "'", which ends the href, and
// less "&" and ":", which would start an HTML entity or make the name a scheme).
constexpr bool keptAsIs(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
        || c == '.' || c == '_' || c == '~' || c == '!' || c == '$' || c == '(' || c == ')'
        || c == '*' || c == '+' || c == ',' || c == ';' || c == '=' || c == '@';
}

inline bool needsEncoding(unsigned char c)
{
    return !keptAsIs(c);
}

} // namespace

// Works byte by byte, so "é" in UTF-8 (C3 A9) becomes "%C3%A9".
QByteArray KeywordSpellings::linkAddress(QByteArrayView name)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(name.size());
    for (const char ch : name) {
        // A plain char may be signed, and a negative value would index outside Hex.
        const auto c = static_cast<unsigned char>(ch);
        if (needsEncoding(c)) {
            out.append('%');
            out.append(Hex[c >> 4]);
            out.append(Hex[c & 0xf]);
        } else {
            out.append(ch);
        }
    }
    return out;
}

KeywordSpellings::KeywordSpellings(const QList<QByteArray> &keywords, QByteArrayView extension)
{
    qsizetype total = 0;
    for (const QByteArray &k : keywords)
        total += k.size();
    m_plus.reserve(total);
    m_minus.reserve(total);
    m_target.reserve(total + keywords.size() * extension.size());
    // One more offset than keywords, as each entry ends where the next starts: "ab" and "cde" give
    // 0, 2, 5.
    m_offsets.reserve(size_t(keywords.size()) + 1);
    m_targetOffsets.reserve(size_t(keywords.size()) + 1);

    m_offsets.push_back(0);
    m_targetOffsets.push_back(0);
    for (const QByteArray &k : keywords) {
        const qsizetype at = m_minus.size();
        m_plus.append(k);
        m_minus.append(k);
        // Only the keyword just appended is scanned. Both spellings swap one byte for one byte, so
        // m_plus and m_minus keep equal lengths and share m_offsets.
        for (qsizetype j = at; j < m_minus.size(); ++j) {
            if (m_minus[j] == ' ') {
                m_plus[j] = '+';
                m_minus[j] = '-';
            }
        }
        m_offsets.push_back(m_minus.size());
        appendPageFileName(m_target, k, extension);
        m_targetOffsets.push_back(m_target.size());
    }

    for (const char c : std::as_const(m_target)) {
        if (needsEncoding(static_cast<unsigned char>(c))) {
            m_encoded = true;
            break;
        }
    }
    if (!m_encoded)
        return;
    // A lower bound only: each encoded byte takes three.
    m_link.reserve(m_target.size());
    m_linkOffsets.reserve(m_targetOffsets.size());
    m_linkOffsets.push_back(0);
    // The names are views into m_target, which must not change from here on.
    for (int i = 0; i < int(keywords.size()); ++i) {
        m_link.append(linkAddress(fileName(i)));
        m_linkOffsets.push_back(m_link.size());
    }
}

} // namespace zelvaro
