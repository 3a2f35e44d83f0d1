/*
 * Sorts incoming keywords into accepted ones and refused ones with a place and a reason. Lines and
 * data rows both go through take(), so both follow the same rules; intakeWarning() then turns the
 * refused part into text for a message.
 */
#include "ui/KeywordIntake.h"

#include "settings/KeywordNames.h"

#include <QCoreApplication>
#include <QLocale>

namespace zelvaro::ui {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KeywordIntake", text);
}

} // namespace

bool isBlankKeywordLine(const QString &line)
{
    return line.trimmed().isEmpty();
}

namespace {

// Sorts one keyword from line; answers whether it is taken.
bool take(KeywordIntake &intake, const QString &keyword, qsizetype line, PageKind kind,
    const QString &source)
{
    // A blank leaves no trace in either list, so it brings no warning; takeDataRows() still
    // removes its row.
    if (isBlankKeywordLine(keyword))
        return false;
    const QString refusal = keywordNameRefusal(keyword, kind);
    if (refusal.isEmpty()) {
        intake.accepted.append(keyword);
        return true;
    }
    const QString where
        = source.isEmpty() ? tr("line %1").arg(line) : tr("%1, line %2").arg(source).arg(line);
    intake.refused.append(where + QStringLiteral(": ") + refusal);
    return false;
}

} // namespace

KeywordIntake takeKeywords(const QStringList &lines, PageKind kind, const QString &source)
{
    KeywordIntake intake;
    intake.accepted.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        take(intake, lines[i], i + 1, kind, source);
    return intake;
}

KeywordIntake takeDataRows(DataTable &table, PageKind kind, const QString &source)
{
    KeywordIntake intake;
    intake.accepted.reserve(table.rowCount());
    // Rows are only noted here and removed after the loop: removal on the spot would shift the
    // later rows, and their indexes would no longer match.
    QList<qsizetype> leftOut;
    for (qsizetype row = 0; row < table.rowCount(); ++row) {
        if (!take(intake, QString::fromUtf8(table.keyword(row)), table.lineOf(row), kind, source))
            leftOut.append(row);
    }
    table.removeRows(leftOut);
    return intake;
}

QString intakeWarning(const KeywordIntake &intake)
{
    if (intake.refused.isEmpty())
        return {};
    // Enough to see what went wrong; a long list would not fit on the screen.
    constexpr qsizetype Shown = 20;
    const auto count = int(intake.refused.size());
    QStringList lines {count == 1 ? tr("1 keyword was not added, as a run would refuse it:")
                                  : tr("%1 keywords were not added, as a run would refuse them:")
                                        .arg(QLocale().toString(count))};
    // With 23 refusals the text has the heading, the first 20 and "... and 3 more."; with 20 or
    // fewer it has all of them and no such last line.
    lines += intake.refused.first(qMin(Shown, intake.refused.size()));
    if (count > Shown)
        lines.append(tr("... and %1 more.").arg(QLocale().toString(count - Shown)));
    return lines.join(u'\n');
}

} // namespace zelvaro::ui
