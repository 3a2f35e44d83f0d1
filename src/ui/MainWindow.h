#pragma once

#include "engine/GenerationRun.h"
#include "settings/ProjectSettings.h"
#include "ui/WindowPrompts.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QTemporaryDir;
class QLineEdit;
class QMimeData;
class QPushButton;
class QShortcut;

namespace zelvaro::ui {

class CheckReportDialog;
class PageRun;

namespace Ui {
class MainWindow;
}

// The main window: every input of a run, the keyword list, and the buttons that act on them.
// Pages are made on a thread of their own, so the window stays responsive and can stop a run.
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

signals:
    // A run is over and its outcome was shown (or the window is closing on the user's word).
    void runFinished(const zelvaro::RunOutcome &outcome);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void makePages();
    void cancelRun();
    void checkPages();
    void previewPage();
    void restoreDefaults();
    void saveSettings();
    void loadSettings();
    void addKeyword();
    void removeKeyword();
    void clearKeywords();
    void importKeywords();
    void openHelpPage();
    void showAbout();
    void updateLinkCountField();
    void updateLinkHint();
    void updateKeywordCount();
    void showRunStarted(int total);
    void showProgress(int written, int total);
    void showRunEnded();
    void finishRun(const zelvaro::RunOutcome &outcome);

private:
    void setUpWidgets();
    void connectWidgets();
    void fillPresetFields();
    void centreOnScreen();
    void applyLook();
    // The .txt files among dropped addresses, local ones only.
    static QStringList droppedKeywordFiles(const QMimeData *data);
    void importDroppedFiles(const QStringList &files);
    QString storeName() const;
    PageKind checkedPageKind() const;
    void browseFolderInto(QLineEdit *field, const QString &title);
    void browseFileInto(QLineEdit *field, const QString &title, const QString &filter);
    // Every control whose change would change the run: fields, pickers, options, keyword
    // buttons, "&Make pages" and the settings buttons.
    QList<QWidget *> runInputs() const;
    void setRunInputsEnabled(bool enabled);
    // The outcome's message; "Pages created!" with what the run wrote as its details.
    void showOutcome(const RunOutcome &outcome);
    // What a completed run wrote, in words, for the details of "Pages created!".
    static QString describeRun(const RunOutcome &outcome, quint64 seed);

    std::unique_ptr<Ui::MainWindow> m_ui;
    QButtonGroup *m_linkModeGroup = nullptr;
    QButtonGroup *m_pageKindGroup = nullptr;
    QShortcut *m_cancelShortcut = nullptr;
    QPushButton *m_aboutButton = nullptr;
    QCheckBox *m_linkAllOption = nullptr;
    QLineEdit *m_siteAddressEdit = nullptr;
    // The look the style sheet was made for; it is made again when the palette turns.
    bool m_darkLook = false;
    WindowPrompts m_prompts;
    QString m_programFolder;
    AdSnippets m_snippets;

    std::unique_ptr<PageRun> m_run;
    QPointer<CheckReportDialog> m_checkReport;
    // Holds the previewed pages until the program ends, for the browser to read them.
    std::unique_ptr<QTemporaryDir> m_previewFolder;
    // Where the keyboard was when the run began; it goes back there after.
    QPointer<QWidget> m_focusBeforeRun;
    bool m_busyCursor = false;
    // The user is being asked whether to quit during a run.
    bool m_askingToQuit = false;
    // The user chose to quit during a run; the window closes once the run's thread has ended.
    bool m_quitAfterRun = false;
    // The outcome of a run that ended while the user was being asked.
    std::optional<RunOutcome> m_heldOutcome;
};

} // namespace zelvaro::ui
