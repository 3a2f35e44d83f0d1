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

KeywordIntake takeKeywords(const QStringList &lines, PageKind kind, const QString &source)
{
    KeywordIntake intake;
    intake.accepted.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (isBlankKeywordLine(line))
            continue;
        const QString refusal = keywordNameRefusal(line, kind);
        if (refusal.isEmpty()) {
            intake.accepted.append(line);
            continue;
        }
        const QString where = source.isEmpty() ? tr("line %1").arg(i + 1)
                                               : tr("%1, line %2").arg(source).arg(i + 1);
        intake.refused.append(where + QStringLiteral(": ") + refusal);
    }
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
    lines += intake.refused.first(qMin(Shown, intake.refused.size()));
    if (count > Shown)
        lines.append(tr("... and %1 more.").arg(QLocale().toString(count - Shown)));
    return lines.join(u'\n');
}

} // namespace zelvaro::ui
