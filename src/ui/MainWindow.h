#pragma once

#include "engine/check/RunCheck.h"
#include "engine/run/GenerationRun.h"
#include "settings/ProjectSettings.h"
#include "ui/RunController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <memory>

class QShortcut;
class QTemporaryDir;

namespace zelvaro::ui {

class CheckReportDialog;
class Keyring;
class PublishDialog;
class KeywordPanel;
class SettingsForm;

namespace Ui {
class MainWindow;
}

// The main window: every input of a run, the keyword list, and the buttons that act on them.
// The form, the keyword panel and the run controller do the work; the window lays them out,
// shows what comes back and remembers its place.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // programFolder is where the Presets folder is looked for.
    explicit MainWindow(const QString &programFolder = QCoreApplication::applicationDirPath(),
        QWidget *parent = nullptr);
    ~MainWindow() override;

    // The window's inputs as the settings of one run.
    ProjectSettings settingsFromWindow() const;
    // Puts the saved fields of settings into the window; the keywords and snippets stay.
    void applySettings(const ProjectSettings &settings);

    // The caption while a run writes pages.
    static QString busyCaption();

    // From "&Make pages" until the run's thread has ended.
    bool isRunning() const;
    RunController *runController() const { return m_controller.get(); }
    // Where "Remember" keeps publish passwords; the system keyring unless a test gives another.
    void setKeyring(std::unique_ptr<Keyring> keyring);
    // The publish dialog once "Publish..." has opened it.
    PublishDialog *publishDialog() const;

signals:
    // A run is over and its outcome was shown (or the window is closing on the user's word).
    void runFinished(const zelvaro::RunOutcome &outcome);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setUpWidgets();
    void connectWidgets();
    void connectController();
    void applyLook();
    QString storeName() const;
    void showStatus(const QString &text);

    void makePages();
    void checkPages();
    void previewPage();
    void publishSite();
    void rememberPublishTarget(const QString &address);
    void cancelTask();
    void restoreDefaults();
    void saveSettings();
    void loadSettings();
    void openHelpPage();
    void showAbout();

    void showTaskStarted(RunController::Task task);
    void showRunStarted(int total);
    void showProgress(int written, int total);
    void showWorkEnded();
    void showTaskFinished();
    void showRunOutcome(const RunOutcome &outcome, bool show);
    void showCheckOutcome(const CheckOutcome &outcome);
    void showPreviewOutcome(const PreviewOutcome &outcome);
    // A refusal with the line that says where, over the Warning icon; the keyboard then goes to
    // the field inputRefusal is about (a refused keyword is selected in the list).
    void showRefusal(const QString &refusal, const InputRefusal &inputRefusal);
    // Tells why a task did not complete, if it did not; answers whether it did.
    bool completedOrTold(
        RunStatus status, const QString &message, const InputRefusal &inputRefusal);
    void setRunInputsEnabled(bool enabled);

    std::unique_ptr<Ui::MainWindow> m_ui;
    QString m_programFolder;
    AdSnippets m_snippets;
    SettingsForm *m_form = nullptr;
    KeywordPanel *m_keywords = nullptr;
    std::unique_ptr<RunController> m_controller;
    QShortcut *m_cancelShortcut = nullptr;
    // The look the style sheet was made for; it is made again when the palette turns.
    bool m_darkLook = false;
    QPointer<CheckReportDialog> m_checkReport;
    std::unique_ptr<Keyring> m_keyring;
    QPointer<PublishDialog> m_publishDialog;
    // The address the publish dialog last used, without password.
    QString m_publishTarget;
    // Holds the previewed pages until the program ends, for the browser to read them.
    std::unique_ptr<QTemporaryDir> m_previewFolder;
    // The settings of the task going.
    ProjectSettings m_taskSettings;
    // Where the keyboard was when the task began; it goes back there after.
    QPointer<QWidget> m_focusBeforeTask;
    bool m_busyCursor = false;
    QElapsedTimer m_runClock;
};

} // namespace zelvaro::ui
