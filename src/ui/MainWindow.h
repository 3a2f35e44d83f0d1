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
class MainWindow : public QMainWindow, public UserPrompts, public RunObserver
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

private slots:
    void makePages();
    void restoreDefaults();
    void saveSettings();
    void loadSettings();
    void addKeyword();
    void removeKeyword();
    void clearKeywords();
    void importKeywords();
    void updateLinkCountField();
    void openHelpPage();

private:
    void buildWindow();
    void fillPresetFields();
    void centreOnScreen();
    void updateKeywordCount();
    QString storeName() const;
    void browseFolderInto(QLineEdit *field, const QString &title);
    void browseFileInto(QLineEdit *field, const QString &filter);

    QString m_programFolder;
    AdSnippets m_snippets;
    RandomSource m_random;
    // The file pickers of the window share their last choice, as one file dialog would.
    QString m_lastChosenFile;
    bool m_running = false;
    bool m_swallowInput = false;
    QElapsedTimer m_sincePaint;

    Banner *m_headerBanner = nullptr;
    Banner *m_footerBanner = nullptr;
    QListWidget *m_keywordList = nullptr;
    QLabel *m_keywordCountLabel = nullptr;
    QPushButton *m_addKeywordButton = nullptr;
    QPushButton *m_removeKeywordButton = nullptr;
    QPushButton *m_clearKeywordsButton = nullptr;
    QPushButton *m_bulkImportButton = nullptr;
    QButtonGroup *m_linkModeGroup = nullptr;
    QButtonGroup *m_pageKindGroup = nullptr;
    QLineEdit *m_linkCountEdit = nullptr;
    QLineEdit *m_templateFolderEdit = nullptr;
    QLineEdit *m_contentBlockFolderEdit = nullptr;
    QLineEdit *m_indexTemplateEdit = nullptr;
    QLineEdit *m_articleFolderEdit = nullptr;
    QLineEdit *m_linesFileEdit = nullptr;
    QLineEdit *m_publisherIdEdit = nullptr;
    QLineEdit *m_headerImageEdit = nullptr;
    QLineEdit *m_saveFolderEdit = nullptr;
    QPushButton *m_makePagesButton = nullptr;
    QPushButton *m_restoreDefaultsButton = nullptr;
    QPushButton *m_saveSettingsButton = nullptr;
    QPushButton *m_loadSettingsButton = nullptr;
    QPushButton *m_exitButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
};

} // namespace zelvaro::ui
