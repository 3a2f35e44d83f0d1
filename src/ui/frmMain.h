#pragma once

#include "engine/RunObserver.h"
#include "pools/ContentPools.h"
#include "pools/RandomSource.h"
#include "settings/Defaults.h"
#include "settings/ProjectSettings.h"
#include "settings/UserPrompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace zelvaro::ui {

class Banner;

// The caption while a run writes pages.
inline const QString BusyCaption = QStringLiteral("Zelvaro :: Creating pages (please wait...)");

// The main window: every input of a run, the keyword list, and the buttons that act on them.
class frmMain : public QMainWindow, public UserPrompts, public RunObserver
{
    Q_OBJECT
public:
    // programFolder is where the Presets folder is looked for.
    explicit frmMain(const QString &programFolder = QCoreApplication::applicationDirPath(),
        QWidget *parent = nullptr);
    ~frmMain() override;

    // The window's inputs as the settings of one run.
    ProjectSettings SettingsFromWindow() const;
    // Puts the saved fields of settings into the window; the keywords and snippets stay.
    void ApplySettings(const ProjectSettings &settings);

    // UserPrompts: message boxes titled "Zelvaro".
    void inform(const QString &text) override;
    bool confirm(const QString &text) override;

    // RunObserver: busy caption, progress, and a window that stays painted.
    void runStarted(int total) override;
    void pageWritten(int written, int total) override;
    void runEnded() override;
    void runFailed(const RunFailure &failure) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildWindow();
    void Form_Load();
    void LoadDefaults();
    void CentreOnScreen();
    void UpdateKeywordCount();
    QString StoreName() const;

    void cmdCreate_Click();
    void cmdDefault_Click();
    void cmdSave_Click();
    void cmdLoad_Click();
    void cmdExit_Click();
    void cmdAdd_Click();
    void cmdDelete_Click();
    void cmdClear_Click();
    void cmdImport_Click();
    void optLinks_Click(int Index);
    void ImageHeader_Click();
    void BrowseFolderInto(QLineEdit *field, const QString &title);
    void BrowseFileInto(QLineEdit *field, const QString &filter);

    QString m_programFolder;
    AdSnippets m_snippets;
    RandomSource m_random;
    // The file pickers of the window share their last choice, as one file dialog would.
    QString m_lastChosenFile;
    bool m_running = false;
    bool m_swallowInput = false;
    QElapsedTimer m_sincePaint;

    Banner *ImageHeader = nullptr;
    Banner *ImageFooter = nullptr;
    QListWidget *ListKeywords = nullptr;
    QLabel *lblKeywordCount = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdClear = nullptr;
    QPushButton *cmdImport = nullptr;
    QButtonGroup *optLinks = nullptr;
    QButtonGroup *optType = nullptr;
    QLineEdit *txtNumLinks = nullptr;
    QLineEdit *txtTemplates = nullptr;
    QLineEdit *txtTextFiles = nullptr;
    QLineEdit *txtIndexTemplate = nullptr;
    QLineEdit *txtRandomFolder = nullptr;
    QLineEdit *txtRandomText = nullptr;
    QLineEdit *txtGoogleCode = nullptr;
    QLineEdit *txtHeader = nullptr;
    QLineEdit *txtSaveFolder = nullptr;
    QPushButton *cmdCreate = nullptr;
    QPushButton *cmdDefault = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdLoad = nullptr;
    QPushButton *cmdExit = nullptr;
    QProgressBar *progressRun = nullptr;
};

} // namespace zelvaro::ui
