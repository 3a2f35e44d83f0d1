/*
 * Words the outcome and the progress of a run for the user. pagesCreatedText gives the short
 * summary, runDetails the longer list behind it, and progressText the running count with an
 * estimate of the time left; widestProgressText shares that last format. The functions keep no
 * state and work from their arguments and the user's locale.
 */
#include "ui/RunTexts.h"

#include <QCoreApplication>
#include <QLocale>

namespace zelvaro::ui {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RunTexts", text);
}

// Groups digits as the locale does: 12345 becomes "12,345" in US English.
QString count(qsizetype n)
{
    return QLocale().toString(qint64(n));
}

// "m:ss", or "h:mm:ss" from an hour on.
QString duration(qint64 seconds)
{
    // For 3725 seconds: h is 1, m is 62 % 60 = 2 and s is 5, which gives "1:02:05". Below an hour
    // the minutes are not padded, so 65 seconds give "1:05".
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    if (h == 0)
        return QStringLiteral("%1:%2").arg(m).arg(ss);
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(ss);
}

} // namespace

QString pagesCreatedText(const RunOutcome &outcome)
{
    QStringList lines {outcome.message};
    // Count and folder go in through one arg call, so a "%2" inside a folder's name is not taken
    // for a placeholder.
    lines.append(outcome.pagesWritten == 1
            ? tr("1 page written to %1.").arg(outcome.saveFolder)
            : tr("%1 pages written to %2.").arg(count(outcome.pagesWritten), outcome.saveFolder));
    // Adds up the keywords, not the groups: groups of 2 and 3 keywords count as 5.
    qsizetype clashing = 0;
    for (const QStringList &keywords : outcome.clashes)
        clashing += keywords.size();
    if (clashing > 0)
        lines.append(tr("%1 keywords shared a file name with another.").arg(count(clashing)));
    if (outcome.replaced.size() == 1)
        lines.append(tr("1 existing file was replaced."));
    else if (outcome.replaced.size() > 1)
        lines.append(tr("%1 existing files were replaced.").arg(count(outcome.replaced.size())));
    if (outcome.unchanged == 1)
        lines.append(tr("1 file already held its new content and was left alone."));
    else if (outcome.unchanged > 1)
        lines.append(tr("%1 files already held their new content and were left alone.")
                         .arg(count(outcome.unchanged)));
    return lines.join(u'\n');
}

QString runDetails(const RunOutcome &outcome, quint64 seed)
{
    // Long lists are cut: the box is for reading, the command line's report for everything.
    const auto listed = [](const QStringList &items) {
        constexpr qsizetype Shown = 20;
        if (items.isEmpty())
            return tr("none");
        // first() must not be asked for more items than there are, hence the qMin. With 23 items,
        // 20 are joined and "and 3 more" follows.
        QString text = items.first(qMin(Shown, items.size())).join(QStringLiteral(", "));
        if (items.size() > Shown)
            text += u' ' + tr("and %1 more").arg(count(items.size() - Shown));
        return text;
    };
    // Each group becomes one quoted item, so the cut at 20 counts groups here.
    QStringList clashes;
    for (const QStringList &keywords : outcome.clashes)
        clashes.append(u'"' + keywords.join(QStringLiteral("\", \"")) + u'"');
    QStringList lines;
    // The seed skips count(), since digit separators would spoil it for the command line; its
    // single arg fills both %1 places.
    lines << tr("Pages written: %1").arg(count(outcome.pagesWritten))
          << tr("Folder: %1").arg(outcome.saveFolder)
          << tr("Seed: %1 (zelvaro-cli --seed %1 makes the same pages again)").arg(seed)
          << tr("Replaced files: %1").arg(listed(outcome.replacedNames()))
          << tr("Keywords sharing a file name: %1").arg(listed(clashes))
          << tr("Links to each page from other pages: at least %1, at most %2, %3 on average")
                 .arg(outcome.inbound.min)
                 .arg(outcome.inbound.max)
                 .arg(QString::number(outcome.inbound.mean, 'f', 2))
          << tr("Pages no other page links to: %1").arg(listed(outcome.orphans));
    if (outcome.similarity)
        lines << describeSimilarity(*outcome.similarity);
    if (outcome.sitemapWritten)
        lines << tr("sitemap.xml written.");
    return lines.join(u'\n');
}

QString progressText(int written, int total, qint64 elapsedMs)
{
    QString done = tr("%1 of %2").arg(count(written), count(total));
    // Before the first page there is no pace, and the division below would be by zero; under a
    // second the pace says little.
    if (written <= 0 || elapsedMs < 1000 || written >= total)
        return done;
    // With 300 of 1200 pages after 6000 ms, 6000 * 900 / 300 leaves 18000 ms, shown as "0:18".
    // Multiplying before dividing keeps the precision, and elapsedMs makes the product 64 bits
    // wide.
    const qint64 leftMs = elapsedMs * (total - written) / written;
    // Rounded up: "0:00 left" while pages remain would be a promise broken.
    return tr("%1 · %2 left").arg(done, duration((leftMs + 999) / 1000));
}

QString widestProgressText(int total)
{
    // The total stands in both places, as no count on the way to it has more digits. The time is
    // 35999 seconds, shown as "9:59:59".
    return tr("%1 · %2 left")
        .arg(tr("%1 of %2").arg(count(total), count(total)), duration(9 * 3600 + 59 * 60 + 59));
}

} // namespace zelvaro::ui
