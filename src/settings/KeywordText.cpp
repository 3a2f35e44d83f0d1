#include "settings/KeywordText.h"

namespace zelvaro {

QStringList splitKeywordText(const QString &text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        lines.append(text.mid(start, end - start));
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            end += 2;
        else if (end < n)
            ++end;
        start = end;
    }
    return lines;
}

QStringList splitKeywordBytes(const QByteArray &bytes)
{
    return splitKeywordText(QString::fromLocal8Bit(bytes));
}

} // namespace zelvaro
