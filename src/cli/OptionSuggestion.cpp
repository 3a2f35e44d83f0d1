/*
 * Finds the known options closest to a mistyped one and words them as a question. longOptionsIn()
 * supplies names without dashes, suggestionFor() compares the typed text with each by edit
 * distance, and listedAsChoice() joins those that tie for nearest.
 */
#include "OptionSuggestion.h"

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace zelvaro {

namespace {

// The edits (insert, delete, replace, swap two neighbours) that make one text the other,
// letter case aside: "tempaltes" is one swap from "templates".
qsizetype editDistance(const QString &typed, const QString &known)
{
    const QString a = typed.toLower();
    const QString b = known.toLower();
    const qsizetype width = b.size() + 1;
    // Cell i * width + j holds the edits between the first i letters of a and the first j of b.
    // The edges count plain deletions or insertions.
    QList<qsizetype> d((a.size() + 1) * width);
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[i * width] = i;
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype cost = a[i - 1] == b[j - 1] ? 0 : 1;
            qsizetype best = std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1,
                d[(i - 1) * width + j - 1] + cost});
            // A swap continues from the cell two rows and two columns back, so keeping only the
            // previous row would not be enough.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[(i - 2) * width + j - 2] + 1);
            d[i * width + j] = best;
        }
    }
    return d[a.size() * width + b.size()];
}

} // namespace

QString listedAsChoice(QStringList words)
{
    // The list must hold at least one word, as takeLast() needs one; suggestionFor() checks this
    // before calling.
    QString last = words.takeLast();
    if (words.isEmpty())
        return last;
    return QCoreApplication::translate("CliOptions", "%1 or %2")
        .arg(words.join(QStringLiteral(", ")), last);
}

// Options start in the third column; wrapped descriptions start further right.
QStringList longOptionsIn(const QString &help)
{
    static const QRegularExpression option(
        QStringLiteral("^  (?:-[A-Za-z0-9], )?--([A-Za-z0-9][A-Za-z0-9-]*)"),
        QRegularExpression::MultilineOption);
    QStringList names;
    for (const QRegularExpressionMatch &match : option.globalMatch(help))
        names.append(match.captured(1));
    return names;
}

QString suggestionFor(const QString &typed, const QStringList &known)
{
    const qsizetype allowed = std::max<qsizetype>(1, typed.size() / 3);
    // Starting at the limit lets a name exactly that far away still count. For "keyord" the limit
    // is 6 / 3 = 2: "keywords" at 2 is kept, then "keyword" at 1 clears it and stands alone. Equal
    // distances are listed together.
    qsizetype nearest = allowed;
    QStringList names;
    for (const QString &name : known) {
        const qsizetype distance = editDistance(typed, name);
        if (distance > nearest)
            continue;
        if (distance < nearest) {
            nearest = distance;
            names.clear();
        }
        names.append(QStringLiteral("--") + name);
    }
    if (names.isEmpty())
        return {};
    return QCoreApplication::translate("CliOptions", "did you mean %1?").arg(listedAsChoice(names));
}

} // namespace zelvaro
