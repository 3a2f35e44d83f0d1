/*
 * Composes one keyword's page in memory after the same preparation a run goes through, and returns
 * its bytes with its file name. The keyword is first turned into a position in the keyword list,
 * and that position picks the page from the composer. Each early ending returns an outcome with
 * its own status, so Completed is set only at the very end.
 */
#include "engine/check/PagePreview.h"

#include "engine/run/RunPreparation.h"
#include "platform/FileSystemError.h"
#include "settings/KeywordNames.h"

#include <QCoreApplication>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RunCheck", text);
}

} // namespace

PreviewOutcome previewPage(const ProjectSettings &settings, RandomSource &random,
    const QString &keyword, SaveFolderNeed saveFolderNeed, const std::atomic<bool> *stopRequested)
{
    const auto stopNow = [stopRequested] {
        return stopRequested && stopRequested->load(std::memory_order_relaxed);
    };
    PreviewOutcome outcome;
    try {
        RunPreparation run(settings, random, {}, saveFolderNeed);
        const QString refusal = run.prepare();
        if (!refusal.isEmpty())
            return refusedWith<PreviewOutcome>(refusal, run.inputRefusal());
        // A keyword listed more than once starts from its last place; -1 means it is not listed.
        qsizetype position = settings.keywords.lastIndexOf(keyword);
        if (position < 0) {
            return refusedWith<PreviewOutcome>(
                tr("The keyword \"%1\" is not in the keyword list.").arg(shownKeyword(keyword)));
        }
        // A later keyword of the same file name replaces this one's page.
        const QList<QByteArray> &names = run.outputNames();
        const QByteArray fileName = names.at(position);
        // Going down from the end, the first match is the last keyword of that name: with names a,
        // b, a and position 0, i = 2 matches at once. With no match, position stays.
        for (qsizetype i = settings.keywords.size() - 1; i > position; --i) {
            if (names.at(i) == fileName) {
                position = i;
                break;
            }
        }
        PageComposer &composer = run.composer();
        if (stopNow())
            return endedWith<PreviewOutcome>(RunStatus::Cancelled, tr("The preview was stopped."));
        outcome.fileName = composer.pageFileName(int(position)).toByteArray();
        outcome.page = composer.composePage(int(position));
    } catch (const FileSystemError &error) {
        return failedWith<PreviewOutcome>(unreadableSource(error));
    } catch (const PageTooLarge &) {
        QString reason = pageTooLargeReason(keyword);
        // The reason must not be empty, as its first character is read to be upper-cased.
        return failedWith<PreviewOutcome>(reason.replace(0, 1, reason[0].toUpper()) + u'.');
    }
    outcome.status = RunStatus::Completed;
    return outcome;
}

} // namespace zelvaro
