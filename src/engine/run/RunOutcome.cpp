/*
 * Builds the sentences that tell how a run ended, from the figures the run left. The failure and
 * cancellation texts both close with the page count from one helper. Reasons carry no final stop,
 * since the sentence that takes them in adds its own.
 */
#include "engine/run/RunOutcome.h"

#include "engine/compose/PageText.h"

#include <QCoreApplication>
#include <QFile>

namespace zelvaro {

QStringList RunOutcome::replacedNames() const
{
    QStringList names;
    names.reserve(replaced.size());
    for (const QByteArray &name : replaced)
        names.append(QFile::decodeName(name));
    return names;
}

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("GenerationRun", text);
}

QString pagesWrittenText(int pagesWritten)
{
    // Zero takes the plural form as well.
    return pagesWritten == 1 ? tr("1 page file was written.")
                             : tr("%1 page files were written.").arg(pagesWritten);
}

} // namespace

QString RunFailure::describe() const
{
    if (path.isEmpty())
        return tr("The run stopped: %1. %2").arg(reason, pagesWrittenText(pagesWritten));
    // One arg call fills the markers in a single pass, so a path that itself contains "%2" is
    // shown unchanged.
    return tr("The run stopped at the file \"%1\": %2. %3")
        .arg(path, reason, pagesWrittenText(pagesWritten));
}

QString pageTooLargeReason(const QString &keyword)
{
    // Divides by 1048576 and drops the remainder: 3000000 would give 2.
    const qsizetype megabytes = PageText::LargestPage >> 20;
    if (keyword.isEmpty())
        return tr("the index page would be larger than %1 MB").arg(megabytes);
    // The number is made a string so that both values go in together, leaving a "%2" inside the
    // keyword alone.
    return tr("the page of \"%1\" would be larger than %2 MB")
        .arg(keyword, QString::number(megabytes));
}

QString describeCancellation(int pagesWritten)
{
    return tr("The run was stopped. %1").arg(pagesWrittenText(pagesWritten));
}

QString describeSimilarity(const SimilaritySummary &summary)
{
    if (summary.pagesAtLimit == 1)
        return tr("1 page is at least %1% alike to another page").arg(summary.limit);
    return tr("%1 pages are at least %2% alike to another page")
        .arg(summary.pagesAtLimit)
        .arg(summary.limit);
}

} // namespace zelvaro
