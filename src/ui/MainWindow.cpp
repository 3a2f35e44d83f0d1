/*
 * Joins the settings form, the keyword panel and the run controller into the main window. Starting
 * a run, check or preview gathers a ProjectSettings from the window, keeps it in m_taskSettings
 * and hands it to the controller, whose signals come back to slots that show progress and outcome.
 * Saved settings, the publish address and the window's place go through a store named after the
 * program file. Setup has a fixed order: the widgets, then the form and panel built on them, then
 * the connections, and the window's place once the style sheet has been applied.
 */
#include "ui/MainWindow.h"

#include "settings/Defaults.h"
#include "settings/SettingsStore.h"
#include "ui/Artwork.h"
#include "ui/CheckReportDialog.h"
#include "ui/Dialogs.h"
#include "ui/Keyring.h"
#include "ui/KeywordList.h"
#include "ui/KeywordPanel.h"
#include "ui/PublishDialog.h"
#include "ui/RunTexts.h"
#include "ui/SettingsForm.h"
#include "ui/WindowPlace.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShortcut>
#include <QTemporaryDir>
#include <QUrl>

namespace zelvaro::ui {

MainWindow::MainWindow(const QString &programFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
    , m_programFolder(programFolder)
    , m_snippets(defaultAdSnippets(
          SettingsStore(storeName()).address(QStringLiteral("AdScript"), defaultAdScriptAddress())))
    , m_controller(std::make_unique<RunController>())
    , m_keyring(Keyring::system())
    , m_publishTarget(SettingsStore(storeName()).publishTarget())
{
    // Creates the widgets that the form and the panel are given below, so it has to come first.
    m_ui->setupUi(this);
    setWindowTitle(ProductName);
    setWindowIcon(Artwork::appIcon());
    m_form = new SettingsForm(*m_ui, this);
    // The page type is asked for through a function at the time of each check, so names are judged
    // by what the form shows then. The function uses m_form, which is why the form is made before
    // the panel.
    m_keywords = new KeywordPanel(
        {m_ui->keywordList, m_ui->keywordCountLabel, m_ui->addKeywordButton,
            m_ui->removeKeywordButton, m_ui->clearKeywordsButton, m_ui->bulkImportButton},
        this, [this] { return m_form->pageKind(); });
    setUpWidgets();
    connectWidgets();
    connectController();
    m_ui->addKeywordButton->setFocus();
    m_form->fillPresetFields(m_programFolder);
    // Sizes are right only once the style sheet has reached every child.
    ensurePolished();
    // Last, so that no later step of the setup changes the size or position put back here.
    WindowPlace::restore(this, storeName());
}

MainWindow::~MainWindow()
{
    // A run or an upload still going is stopped and waited for before any widget goes.
    m_controller.reset();
    // The dialog was made with a reference to *m_keyring. As a child of the window it would
    // otherwise be deleted after the window's members, the keyring among them, are gone.
    delete m_publishDialog;
    // The list empties itself while the window is taken apart; the panel must not see that.
    delete m_keywords;
    // The override cursor belongs to the application, not to this window, and would stay on after
    // it.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

QString MainWindow::busyCaption()
{
    return tr("Zelvaro :: Creating pages (please wait...)");
}

QString MainWindow::storeName() const
{
    // Taken afresh each time, like the saved settings: renaming the program renames its store.
    return SettingsStore::applicationNameFor(QCoreApplication::applicationFilePath());
}

// What the form cannot say: sizes that depend on the font and style sheet, and shortcuts.
void MainWindow::setUpWidgets()
{
    Ui::MainWindow &ui = *m_ui;
    // The bar and Cancel keep their room while hidden, so nothing moves when a run starts.
    for (QWidget *widget : std::initializer_list<QWidget *> {ui.progressBar, ui.cancelRunButton}) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
        widget->setVisible(false);
    }
    m_cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelShortcut->setObjectName(QStringLiteral("cancelRunShortcut"));
    // Off until there is something to cancel, so that Escape is not taken by this shortcut in an
    // idle window.
    m_cancelShortcut->setEnabled(false);
    auto *helpShortcut = new QShortcut(QKeySequence::HelpContents, this);
    helpShortcut->setObjectName(QStringLiteral("helpShortcut"));
    connect(helpShortcut, &QShortcut::activated, this, &MainWindow::openHelpPage);

    QFont larger = ui.optionsLabel->font();
    // A caption font of 10 points becomes 13.
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    ui.optionsLabel->setFont(larger);

    // Comes before the measuring below, because the style sheet's fonts and padding go into the
    // size hints.
    applyLook();
    // Short captions get a button of a comfortable width; the style sheet's own minimum would
    // let a layout squeeze long captions.
    for (QPushButton *button : ui.centralWidget->findChildren<QPushButton *>()) {
        button->ensurePolished();
        // A button whose hint is 60 pixels gets 76, while one of 140 keeps 140, so its caption is
        // not cut.
        button->setMinimumWidth(qMax(76, button->sizeHint().width()));
    }
    // Two columns of one width, so they line up and share extra room evenly.
    int column = 0;
    // Finds the widest minimum among the rows and gives it to both columns. A new row of the grid
    // has to be listed here too, or it could push its column wider than the other.
    for (const QWidget *row :
        {ui.templateFolderRow, ui.linesFileRow, ui.contentBlockFolderRow, ui.publisherIdRow,
            ui.indexTemplateRow, ui.headerImageRow, ui.articleFolderRow, ui.saveFolderRow})
        column = qMax(column, row->minimumSizeHint().width());
    ui.inputGrid->setColumnMinimumWidth(0, column);
    ui.inputGrid->setColumnMinimumWidth(1, column);
    ui.progressBar->ensurePolished();
    // Measured on the widest text the bar can show for the largest number of keywords, so the bar
    // keeps one width while the numbers grow. A text of 200 pixels makes it 248 wide.
    ui.progressBar->setFixedWidth(
        ui.progressBar->fontMetrics().horizontalAdvance(widestProgressText(MaxKeywords)) + 48);
}

void MainWindow::connectWidgets()
{
    Ui::MainWindow &ui = *m_ui;
    connect(ui.headerBanner, &Banner::clicked, this, &MainWindow::openHelpPage);
    connect(ui.aboutButton, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(ui.makePagesButton, &QPushButton::clicked, this, &MainWindow::makePages);
    connect(ui.restoreDefaultsButton, &QPushButton::clicked, this, &MainWindow::restoreDefaults);
    connect(ui.saveSettingsButton, &QPushButton::clicked, this, &MainWindow::saveSettings);
    connect(ui.loadSettingsButton, &QPushButton::clicked, this, &MainWindow::loadSettings);
    // Goes through closeEvent(), so leaving by this button is subject to the same question to the
    // controller as closing the window by its frame.
    connect(ui.exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.cancelRunButton, &QPushButton::clicked, this, &MainWindow::cancelTask);
    connect(ui.checkPagesButton, &QPushButton::clicked, this, &MainWindow::checkPages);
    connect(ui.previewPageButton, &QPushButton::clicked, this, &MainWindow::previewPage);
    connect(ui.publishSiteButton, &QPushButton::clicked, this, &MainWindow::publishSite);
    connect(m_cancelShortcut, &QShortcut::activated, this, &MainWindow::cancelTask);
}

void MainWindow::connectController()
{
    RunController *c = m_controller.get();
    connect(c, &RunController::taskStarted, this, &MainWindow::showTaskStarted);
    connect(c, &RunController::runStarted, this, &MainWindow::showRunStarted);
    connect(c, &RunController::progressed, this, &MainWindow::showProgress);
    connect(c, &RunController::workEnded, this, &MainWindow::showWorkEnded);
    connect(c, &RunController::taskFinished, this, &MainWindow::showTaskFinished);
    connect(c, &RunController::runOutcome, this, &MainWindow::showRunOutcome);
    connect(c, &RunController::checkOutcome, this, &MainWindow::showCheckOutcome);
    connect(c, &RunController::previewOutcome, this, &MainWindow::showPreviewOutcome);
    connect(c, &RunController::taskCancelled, this, [this](RunController::Task task) {
        showStatus(
            task == RunController::Task::Check ? tr("Check cancelled.") : tr("Preview cancelled."));
    });
    // The second half of a close that was put off: close() comes back to closeEvent(), which asks
    // mayClose() once more.
    connect(c, &RunController::closeWhenStopped, this, &QWidget::close);
}

// The form fills in its own fields on top of base, so what the form does not edit has to be put
// into base first. Keywords and data are read together because row i of the data belongs to
// keyword i.
ProjectSettings MainWindow::settingsFromWindow() const
{
    ProjectSettings base;
    base.keywords = m_keywords->keywords();
    base.data = m_keywords->data();
    base.adSnippets = m_snippets;
    base.publishTarget = m_publishTarget;
    return m_form->settings(base);
}

// The keyword panel is not told of settings.keywords or settings.data, so the list on screen stays
// as it is when settings are loaded.
void MainWindow::applySettings(const ProjectSettings &settings)
{
    m_form->apply(settings);
    m_publishTarget = settings.publishTarget;
}

bool MainWindow::isRunning() const
{
    return m_controller->isRunning();
}

void MainWindow::showStatus(const QString &text)
{
    m_ui->statusLabel->setText(text);
    // The tooltip repeats the text for messages longer than the label has room for.
    m_ui->statusLabel->setToolTip(text);
}

void MainWindow::setRunInputsEnabled(bool enabled)
{
    const Ui::MainWindow &ui = *m_ui;
    QList<QWidget *> inputs = m_form->inputs();
    // Two of these states are read elsewhere: the keyword panel refuses dropped files while Add is
    // disabled and ignores Delete while Remove is. Taking either out of this list would let
    // keywords change during a run. Cancel and Exit are left out, so they are not locked along
    // with the inputs.
    inputs << ui.addKeywordButton << ui.removeKeywordButton << ui.clearKeywordsButton
           << ui.bulkImportButton << ui.makePagesButton << ui.restoreDefaultsButton
           << ui.saveSettingsButton << ui.loadSettingsButton << ui.checkPagesButton
           << ui.previewPageButton << ui.publishSiteButton;
    for (QWidget *input : inputs)
        input->setEnabled(enabled);
}

void MainWindow::makePages()
{
    // Held in a member instead of a local, so the settings the task was started with are still
    // there after this call returns, whatever is changed in the window meanwhile.
    m_taskSettings = settingsFromWindow();
    m_controller->startRun(m_taskSettings);
}

void MainWindow::checkPages()
{
    m_taskSettings = settingsFromWindow();
    m_controller->startCheck(m_taskSettings);
}

void MainWindow::previewPage()
{
    m_taskSettings = settingsFromWindow();
    const QListWidgetItem *current = m_ui->keywordList->currentItem();
    // The current item can be unselected, for instance after a Ctrl+click, and then does not count
    // as a choice. With "apple" and "pear" listed and nothing selected, "apple" is previewed;
    // value(0) gives an empty string for an empty list.
    const bool chosen = current && current->isSelected();
    m_controller->startPreview(
        m_taskSettings, chosen ? current->text() : m_taskSettings.keywords.value(0));
}

void MainWindow::setKeyring(std::unique_ptr<Keyring> keyring)
{
    // The dialog holds on to the keyring it was made with.
    delete m_publishDialog;
    // The assignment destroys the old keyring, so the dialog has to be deleted before it, not
    // after.
    m_keyring = std::move(keyring);
}

PublishDialog *MainWindow::publishDialog() const
{
    return m_publishDialog;
}

void MainWindow::publishSite()
{
    if (!m_publishDialog) {
        m_publishDialog = new PublishDialog(*m_keyring, this);
        // Connected where the dialog is made, not at each opening; otherwise one chosen address
        // would be saved as many times as the dialog had been opened.
        connect(m_publishDialog, &PublishDialog::targetChosen, this,
            &MainWindow::rememberPublishTarget);
    }
    // Called at every opening, since the dialog is reused and the save folder or address may have
    // changed in between.
    m_publishDialog->prepare(settingsFromWindow().saveFolder, m_publishTarget);
    // Window-modal: no run may rewrite the folder while it is uploaded.
    m_publishDialog->open();
    m_publishDialog->activateWindow();
}

void MainWindow::rememberPublishTarget(const QString &address)
{
    // Set before saving, so the address serves for the rest of the session even when the store
    // cannot be written. A failure is told in the status line alone.
    m_publishTarget = address;
    const SettingsStore store(storeName());
    QString reason;
    if (!store.savePublishTarget(address, &reason))
        showStatus(
            tr("The address could not be saved to \"%1\": %2.").arg(store.fileName(), reason));
}

void MainWindow::cancelTask()
{
    // The Cancel button and Escape both lead here, and either can arrive just after the task has
    // ended.
    if (!m_controller->isBusy())
        return;
    // Taken: a second press has nothing left to do.
    m_ui->cancelRunButton->setEnabled(false);
    m_controller->cancel();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // An ignored event keeps the window open. The place is remembered just for a close that goes
    // through, as the last thing before it is accepted.
    if (!m_controller->mayClose(this)) {
        event->ignore();
        return;
    }
    WindowPlace::remember(this, storeName());
    event->accept();
}

void MainWindow::restoreDefaults()
{
    if (Dialogs::confirm(this,
            tr("Point the templates folder, content blocks folder, lines file and index template "
               "back at the samples in the Presets folder? The other fields and the keywords "
               "stay as they are.")))
        m_form->fillPresetFields(m_programFolder);
}

void MainWindow::saveSettings()
{
    const SettingsStore store(storeName());
    QString reason;
    if (!store.save(settingsFromWindow(), &reason)) {
        Dialogs::inform(this,
            tr("The settings could not be saved to \"%1\": %2.").arg(store.fileName(), reason));
        return;
    }
    showStatus(tr("Current settings saved!"));
}

void MainWindow::loadSettings()
{
    if (!Dialogs::confirm(this, tr("Are you sure you want to load the last saved settings?")))
        return;
    // Loading starts from the window's present values, so a field that load() leaves alone keeps
    // what the window shows. When loading fails, just this copy is dropped and the window stays
    // unchanged.
    ProjectSettings settings = settingsFromWindow();
    const SettingsStore store(storeName());
    QString reason;
    if (!store.load(settings, &reason)) {
        Dialogs::inform(this,
            tr("The settings could not be loaded from \"%1\": %2.").arg(store.fileName(), reason));
        return;
    }
    applySettings(settings);
    showStatus(tr("Loading complete!"));
}

void MainWindow::openHelpPage()
{
    // Looked up at each use, with the built-in address passed along as the default.
    const QString address
        = SettingsStore(storeName()).address(QStringLiteral("HelpPage"), defaultHelpPageAddress());
    Dialogs::openUrl(QUrl(address), this);
}

void MainWindow::showAbout()
{
    // The values are filled in by one arg() call, so a percent sign and digit inside a value is
    // not taken for a place marker. The two Qt versions can differ: the first is fixed when the
    // program is built, the second comes from the library it runs with.
    const QString text = tr("<h3>%1 %2</h3>"
                            "<p>Makes web pages in bulk from a list of keywords.</p>"
                            "<p>Licence: %3</p>"
                            "<p>Built with Qt %4, running on Qt %5.</p>"
                            "<p><a href=\"%6\">%6</a></p>")
                             .arg(ProductName,
                                 QCoreApplication::applicationVersion().isEmpty()
                                     ? QStringLiteral(ZELVARO_VERSION)
                                     : QCoreApplication::applicationVersion(),
                                 QStringLiteral(ZELVARO_LICENSE), QStringLiteral(QT_VERSION_STR),
                                 QString::fromLatin1(qVersion()), QStringLiteral(ZELVARO_HOMEPAGE));
    Dialogs::about(this, tr("About %1").arg(ProductName), text);
}

void MainWindow::applyLook()
{
    // The application's palette says which look fits: the widgets' own palettes already carry
    // the style sheet's colours.
    m_darkLook = Artwork::isDark(QGuiApplication::palette());
    m_ui->centralWidget->setStyleSheet(Artwork::styleSheet(QGuiApplication::palette()));
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A palette change restyles the window just when it crosses between light and dark. Without
    // the comparison, a change from one light palette to another would set the style sheet anew,
    // and a restyling that brings a palette event could repeat itself.
    if ((event->type() == QEvent::PaletteChange
            || event->type() == QEvent::ApplicationPaletteChange)
        && Artwork::isDark(QGuiApplication::palette()) != m_darkLook)
        applyLook();
}

} // namespace zelvaro::ui
