#include "engine/compose/KeywordSpellings.h"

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

QByteArray KeywordSpellings::linkAddress(QByteArrayView name)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(name.size());
    for (const char ch : name) {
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
    : m_extensionSize(extension.size())
{
    qsizetype total = 0;
    for (const QByteArray &k : keywords)
        total += 3 * k.size() + extension.size();
    m_bytes.reserve(total);
    m_entries.reserve(size_t(keywords.size()));
    bool encoded = false;
    for (const QByteArray &k : keywords) {
        const qsizetype at = m_bytes.size();
        m_entries.push_back({at, qint32(k.size()), -1});
        m_bytes.append(k);
        m_bytes.append(k);
        for (qsizetype j = at + k.size(); j < m_bytes.size(); ++j) {
            if (m_bytes[j] == ' ')
                m_bytes[j] = '+';
        }
        // Its first bytes are the minus spelling.
        appendPageFileName(m_bytes, k, extension);
        if (!encoded) {
            for (const char c : QByteArrayView(m_bytes).sliced(at + 2 * k.size()))
                encoded = encoded || needsEncoding(static_cast<unsigned char>(c));
        }
    }
    if (!encoded)
        return;
    // Rare: the buffer is made again with the link targets in it.
    QByteArray bytes;
    bytes.reserve(m_bytes.size() + m_bytes.size() / 2);
    for (int i = 0; i < count(); ++i) {
        Entry &e = m_entries[size_t(i)];
        const QByteArrayView spellings
            = QByteArrayView(m_bytes).sliced(e.at, 3 * qsizetype(e.size) + m_extensionSize);
        const QByteArray link = linkAddress(fileName(i));
        e.at = bytes.size();
        e.linkSize = qint32(link.size());
        bytes.append(spellings);
        bytes.append(link);
    }
    m_bytes = std::move(bytes);
}

int KeywordSpellings::randomOther(QByteArrayView avoid, RandomSource &random) const
{
    const int n = count();
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int index = random.randomInt(0, n - 1);
        if (n == 0)
            break;
        const QByteArray candidate = plain(index);
        if (candidate != avoid) {
            // An empty keyword found here still falls back to the first entry.
            if (!candidate.isEmpty())
                return index;
            break;
        }
    }
    return 0;
}

} // namespace zelvaro
