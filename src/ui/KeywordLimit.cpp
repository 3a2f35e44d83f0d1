#include "ui/KeywordLimit.h"

#include "settings/ProjectSettings.h"

#include <QCoreApplication>

namespace zelvaro::ui {

QString keywordLimitRefusal(qsizetype listed, qsizetype adding)
{
    const qsizetype room = qMax<qsizetype>(0, MaxKeywords - listed);
    if (adding <= room)
        return {};
    if (room == 0)
        return QCoreApplication::translate(
            "KeywordLimit", "The keyword list is full: it holds at most %1 keywords.")
            .arg(MaxKeywords);
    return QCoreApplication::translate("KeywordLimit",
        "The keyword list holds at most %1 keywords and has room for %2 more, but the text has %3 "
        "lines. Nothing was added.")
        .arg(MaxKeywords)
        .arg(room)
        .arg(adding);
}

} // namespace zelvaro::ui
