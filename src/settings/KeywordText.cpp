#include "settings/KeywordText.h"

#include "pools/LineBreaks.h"

namespace zelvaro {

QStringList splitKeywordText(const QString &text)
{
    QStringList lines;
    forEachLine(text.constData(), text.size(),
        [&](qsizetype start, qsizetype length) { lines.append(text.mid(start, length)); });
    return lines;
}

QStringList splitKeywordBytes(const QByteArray &bytes)
{
    return splitKeywordText(QString::fromLocal8Bit(bytes));
}

} // namespace zelvaro
