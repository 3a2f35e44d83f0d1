/*
 * Works out whether a batch still fits in the keyword list and, if not, words the refusal.
 */
#include "ui/KeywordLimit.h"

#include "settings/ProjectSettings.h"

#include <QCoreApplication>
#include <QLocale>

namespace zelvaro::ui {

QString keywordLimitRefusal(qsizetype listed, qsizetype adding, bool fromData)
{
    // Held at zero, so a list already over the limit counts as full rather than giving a negative
    // room. With room for 5, adding 5 passes and adding 6 is refused; adding 0 passes even when
    // full.
    const qsizetype room = qMax<qsizetype>(0, MaxKeywords - listed);
    if (adding <= room)
        return {};
    if (room == 0)
        return QCoreApplication::translate(
            "KeywordLimit", "The keyword list is full: it holds at most %1 keywords.")
            .arg(QLocale().toString(MaxKeywords));
    const QString text = fromData
        ? QCoreApplication::translate("KeywordLimit",
            "The keyword list holds at most %1 keywords and has room for %2 more, but the data "
            "has %3 rows. Nothing was added.")
        : QCoreApplication::translate("KeywordLimit",
            "The keyword list holds at most %1 keywords and has room for %2 more, but the text "
            "has %3 keywords. Nothing was added.");
    return text.arg(
        QLocale().toString(MaxKeywords), QLocale().toString(room), QLocale().toString(adding));
}

} // namespace zelvaro::ui
