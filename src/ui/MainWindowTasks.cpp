// The window's side of a task: its start, its progress and its outcome, as the run controller
// reports them.
#include "ui/MainWindow.h"

#include "ui/CheckReportDialog.h"
#include "ui/Dialogs.h"
#include "ui/KeywordPanel.h"
#include "ui/RefusalPlace.h"
#include "ui/RunTexts.h"
#include "ui/SettingsForm.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QShortcut>
#include <QTemporaryDir>
#include <QUrl>

namespace zelvaro::ui {

// The first of a task's steps. A check or preview gets its endless bar and Cancel button here,
// while a run waits for showRunStarted to show them; showTaskFinished undoes it for each kind of
// task.
void MainWindow::showTaskStarted(RunController::Task task)
{
    Ui::MainWindow &ui = *m_ui;
    // Taken before the inputs are disabled, because a disabled widget gives up the keyboard and
    // focusWidget() would then name another one.
    m_focusBeforeTask = focusWidget();
    setRunInputsEnabled(false);
    m_cancelShortcut->setEnabled(true);
    if (task == RunController::Task::Run) {
        showStatus({});
        return; // the bar comes once the sources are read
    }
    const int pages = int(m_taskSettings.keywords.size());
    showStatus(task == RunController::Task::Check
            ? tr("Checking %1 pages...").arg(QLocale().toString(pages))
            : tr("Composing the preview..."));
    // The engine reports no progress here: the bar only shows that work goes on.
    ui.progressBar->setRange(0, 0);
    ui.progressBar->setFormat({});
    ui.progressBar->setVisible(true);
    ui.cancelRunButton->setEnabled(true);
    ui.cancelRunButton->setVisible(true);
}

void MainWindow::showRunStarted(int total)
{
    Ui::MainWindow &ui = *m_ui;
    // Qt stacks override cursors, so each one set needs its own restore. The flag keeps it to one
    // pair however often this runs.
    if (!m_busyCursor) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_busyCursor = true;
    }
    m_runClock.start();
    // A range of 0 to 0 would turn the bar into the endless one, so a total of 0 is shown as a
    // range of 0 to 1.
    ui.progressBar->setRange(0, qMax(total, 1));
    ui.progressBar->setValue(0);
    ui.progressBar->setFormat(progressText(0, total, 0));
    ui.progressBar->setVisible(true);
    // Esc may have come before the first page.
    ui.cancelRunButton->setEnabled(!m_controller->isStopping());
    ui.cancelRunButton->setVisible(true);
    if (ui.cancelRunButton->isEnabled())
        ui.cancelRunButton->setFocus();
    setWindowTitle(busyCaption());
}

void MainWindow::showProgress(int written, int total)
{
    // The maximum goes first: QProgressBar ignores a value outside its range.
    m_ui->progressBar->setMaximum(qMax(total, 1));
    m_ui->progressBar->setFormat(progressText(written, total, m_runClock.elapsed()));
    m_ui->progressBar->setValue(written);
}

// May run more than once for a task, and without showRunStarted before it: hiding a hidden widget
// changes nothing, and the cursor is restored only if the flag says it was set.
void MainWindow::showWorkEnded()
{
    m_ui->progressBar->setVisible(false);
    m_ui->cancelRunButton->setVisible(false);
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
    setWindowTitle(ProductName);
}

void MainWindow::showTaskFinished()
{
    // A refused run never started, and a failed one may not have.
    showWorkEnded();
    m_cancelShortcut->setEnabled(false);
    // Before the focus goes back, as a disabled widget cannot take it. The QPointer is null if the
    // widget was deleted during the task.
    setRunInputsEnabled(true);
    showStatus({});
    if (m_focusBeforeTask && m_focusBeforeTask->isEnabled())
        m_focusBeforeTask->setFocus();
}

// With show false, completedOrTold is not called either, so a refusal or failure brings up no
// dialog. The signal is emitted in each case.
void MainWindow::showRunOutcome(const RunOutcome &outcome, bool show)
{
    if (show && completedOrTold(outcome.status, outcome.message, outcome.inputRefusal)) {
        Dialogs::informWithDetails(this, pagesCreatedText(outcome),
            runDetails(outcome, m_controller->seed()), outcome.saveFolder);
    }
    emit runFinished(outcome);
}

void MainWindow::showCheckOutcome(const CheckOutcome &outcome)
{
    if (!completedOrTold(outcome.status, outcome.message, outcome.inputRefusal))
        return;
    // One report window serves repeated checks. It is made anew only when there is none or the
    // last one was deleted, which empties the QPointer.
    if (!m_checkReport)
        m_checkReport = new CheckReportDialog(this);
    m_checkReport->showOutcome(outcome);
    m_checkReport->show();
    m_checkReport->raise();
    m_checkReport->activateWindow();
}

void MainWindow::showPreviewOutcome(const PreviewOutcome &outcome)
{
    if (!completedOrTold(outcome.status, outcome.message, outcome.inputRefusal))
        return;
    if (!m_previewFolder)
        m_previewFolder = std::make_unique<QTemporaryDir>();
    // Named as the page would be, so the browser treats it by its extension.
    const QString path = m_previewFolder->filePath(QFile::decodeName(outcome.fileName));
    // QSaveFile writes beside the target and replaces it on commit. A short write returns before
    // the commit, so an earlier preview of the same name stays whole.
    QSaveFile file(path);
    if (!m_previewFolder->isValid() || !file.open(QIODevice::WriteOnly)
        || file.write(outcome.page) != outcome.page.size() || !file.commit()) {
        Dialogs::inform(
            this, tr("The preview cannot be written to \"%1\": %2.").arg(path, file.errorString()));
        return;
    }
    Dialogs::openUrl(QUrl::fromLocalFile(path), this);
}

bool MainWindow::completedOrTold(
    RunStatus status, const QString &message, const InputRefusal &inputRefusal)
{
    if (status == RunStatus::Refused)
        showRefusal(message, inputRefusal);
    else if (status != RunStatus::Completed)
        Dialogs::inform(this, message);
    return status == RunStatus::Completed;
}

void MainWindow::showRefusal(const QString &refusal, const InputRefusal &inputRefusal)
{
    const RefusalPlace place = placeOfRefusal(inputRefusal);
    Dialogs::warn(this, place.detail.isEmpty() ? refusal : refusal + u'\n' + place.detail);
    // A row of 0 or more means the refusal is about a keyword. Otherwise the form is asked for the
    // field, which may be null or hidden and then gets no focus.
    if (place.keywordRow >= 0)
        m_keywords->showKeyword(place.keywordRow);
    else if (QWidget *field = m_form->widgetOf(place.field); field && field->isVisible())
        field->setFocus();
}

} // namespace zelvaro::ui
