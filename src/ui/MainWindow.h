#pragma once

#include "engine/RunObserver.h"
#include "pools/RandomSource.h"
#include "settings/ProjectSettings.h"
#include "ui/WindowPrompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMainWindow>

#include <memory>

class QButtonGroup;
class QLineEdit;

namespace zelvaro::ui {

namespace Ui {
class MainWindow;
}

// The main window: every input of a run, the keyword list, and the buttons that act on them.
class MainWindow : public QMainWindow, public RunObserver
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
    void openHelpPage();
    void updateLinkCountField();
    void updateLinkHint();
    void updateKeywordCount();

private:
    void setUpWidgets();
    void connectWidgets();
    void fillPresetFields();
    void centreOnScreen();
    QString storeName() const;
    PageKind checkedPageKind() const;
    void browseFolderInto(QLineEdit *field, const QString &title);
    void browseFileInto(QLineEdit *field, const QString &filter);

    std::unique_ptr<Ui::MainWindow> m_ui;
    QButtonGroup *m_linkModeGroup = nullptr;
    QButtonGroup *m_pageKindGroup = nullptr;
    WindowPrompts m_prompts;
    QString m_programFolder;
    AdSnippets m_snippets;
    RandomSource m_random;
    // The file pickers of the window share their last choice, as one file dialog would.
    QString m_lastChosenFile;
    bool m_running = false;
    bool m_swallowInput = false;
    QElapsedTimer m_sincePaint;
};

} // namespace zelvaro::ui
