#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zelvaro {

// Why the column names of a data file's header are refused, or the empty text. subject opens
// the message; nameLines holds the line each name starts on. keywordColumn receives the column
// named "keyword" in any case, or 0 when none is, once the names themselves are sound.
QString headerRefusal(const QString &subject, const QList<QByteArray> &names,
    const QList<qint32> &nameLines, qsizetype &keywordColumn);

} // namespace zelvaro
