#include "ui/MainWindow.h"

#include "engine/GenerationRun.h"
#include "engine/PagePreview.h"
#include "engine/RunCheck.h"
#include "settings/Defaults.h"
#include "settings/InputValidation.h"
#include "settings/KeywordText.h"
#include "settings/SettingsStore.h"
#include "ui/Artwork.h"
#include "ui/BulkImportDialog.h"
#include "ui/CheckReportDialog.h"
#include "ui/Dialogs.h"
#include "ui/KeywordLimit.h"
#include "ui/PageRun.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTemporaryDir>
#include <QUrl>

namespace zelvaro::ui {

namespace {

// Text the program puts in a field is shown from its start, as the user would read a path.
void showText(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->setCursorPosition(0);
}

} // namespace

MainWindow::MainWindow(const QString &programFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
    , m_prompts(this)
    , m_programFolder(programFolder)
    , m_snippets(defaultAdSnippets(
          SettingsStore(storeName()).address(QStringLiteral("AdScript"), defaultAdScriptAddress())))
    , m_run(std::make_unique<PageRun>())
{
    m_ui->setupUi(this);
    setWindowTitle(ProductName);
    setWindowIcon(Artwork::appIcon());
    setUpWidgets();
    connectWidgets();
    m_ui->addKeywordButton->setFocus();
    fillPresetFields();
    centreOnScreen();
}

MainWindow::~MainWindow()
{
    // A run still going is stopped and waited for before any widget goes.
    m_run.reset();
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
    // The list empties itself while the window is taken apart; the count has nowhere to go.
    disconnect(m_ui->keywordList->model(), nullptr, this, nullptr);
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

// What the form cannot say: the option groups, the page type options from their table, the
// keyboard order, and sizes that depend on the style sheet.
void MainWindow::setUpWidgets()
{
    Ui::MainWindow &ui = *m_ui;

    m_linkModeGroup = new QButtonGroup(this);
    m_linkModeGroup->setObjectName(QStringLiteral("linkModeGroup"));
    m_linkModeGroup->addButton(ui.randomLinksOption, int(LinkMode::Random));
    m_linkModeGroup->addButton(ui.specificLinksOption, int(LinkMode::Specific));

    m_pageKindGroup = new QButtonGroup(this);
    m_pageKindGroup->setObjectName(QStringLiteral("pageKindGroup"));
    int row = 0;
    for (const PageKindInfo &info : PageKinds) {
        auto *option = new QRadioButton(tr(info.caption), ui.pageKindBox);
        option->setObjectName(QLatin1StringView(info.commandLineWord) + u"Option");
        ui.pageKindLayout->insertWidget(row++, option);
        m_pageKindGroup->addButton(option, int(info.kind));
    }
    m_pageKindGroup->button(int(PageKind::Php))->setChecked(true);

    // Both keep their place while hidden, so neither the frame nor the buttons move.
    for (QWidget *widget : std::initializer_list<QWidget *> {ui.linkCountEdit, ui.progressBar}) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }
    ui.progressBar->setVisible(false);
    // Shown beside the bar during a run only, taking room from the bar.
    ui.cancelRunButton->setVisible(false);
    m_cancelShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_cancelShortcut->setObjectName(QStringLiteral("cancelRunShortcut"));
    m_cancelShortcut->setEnabled(false);
    updateLinkCountField();
    updateLinkHint();
    updateKeywordCount();

    // The About button sits on the header, right of the help hint.
    m_aboutButton = new QPushButton(tr("Ab&out"), ui.headerBanner);
    m_aboutButton->setObjectName(QStringLiteral("aboutButton"));
    m_aboutButton->setToolTip(tr("Version, licence and Qt version"));
    auto *bannerLayout = new QHBoxLayout(ui.headerBanner);
    bannerLayout->setContentsMargins(0, 0, 18, 0);
    bannerLayout->addStretch(1);
    bannerLayout->addWidget(m_aboutButton, 0, Qt::AlignVCenter);

    // Added where the window has room, so that it keeps its size: the option under the link
    // counts, the address beside the header image's field.
    m_linkAllOption = new QCheckBox(tr("Link every page from another page"), ui.linkCountBox);
    m_linkAllOption->setObjectName(QStringLiteral("linkAllOption"));
    ui.linkCountLayout->insertWidget(2, m_linkAllOption);
    auto *siteAddressLabel = new QLabel(tr("Site address (for sitemap.xml):"), ui.headerImageRow);
    siteAddressLabel->setObjectName(QStringLiteral("siteAddressLabel"));
    m_siteAddressEdit = new QLineEdit(ui.headerImageRow);
    m_siteAddressEdit->setObjectName(QStringLiteral("siteAddressEdit"));
    m_siteAddressEdit->setPlaceholderText(QStringLiteral("https://example.com/"));
    siteAddressLabel->setBuddy(m_siteAddressEdit);
    ui.headerImageLayout->removeWidget(ui.headerImageLabel);
    ui.headerImageLayout->removeItem(ui.headerImageLine);
    ui.headerImageLine->setParent(nullptr);
    auto *headerAndSite = new QGridLayout;
    headerAndSite->setHorizontalSpacing(12);
    headerAndSite->setVerticalSpacing(ui.headerImageLayout->spacing());
    headerAndSite->addWidget(ui.headerImageLabel, 0, 0);
    headerAndSite->addLayout(ui.headerImageLine, 1, 0);
    headerAndSite->addWidget(siteAddressLabel, 0, 1);
    headerAndSite->addWidget(m_siteAddressEdit, 1, 1);
    ui.headerImageLayout->addLayout(headerAndSite);

    // Delete acts on the list only, so it still deletes text in the fields.
    auto *deleteShortcut = new QShortcut(QKeySequence::Delete, ui.keywordList);
    deleteShortcut->setObjectName(QStringLiteral("removeKeywordShortcut"));
    deleteShortcut->setContext(Qt::WidgetShortcut);
    connect(deleteShortcut, &QShortcut::activated, this, [this] {
        if (m_ui->removeKeywordButton->isEnabled())
            removeKeyword();
    });
    auto *helpShortcut = new QShortcut(QKeySequence::HelpContents, this);
    helpShortcut->setObjectName(QStringLiteral("helpShortcut"));
    connect(helpShortcut, &QShortcut::activated, this, &MainWindow::openHelpPage);

    // Text files dropped on the list are imported as "&Bulk" imports them.
    ui.keywordList->setAcceptDrops(true);
    ui.keywordList->viewport()->setAcceptDrops(true);
    ui.keywordList->viewport()->installEventFilter(this);
    ui.keywordList->setToolTip(tr("Drop text files here to add their lines as keywords"));

    QFont larger = ui.optionsLabel->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    ui.optionsLabel->setFont(larger);

    applyLook();
    // Short captions get a button of a comfortable width; the style sheet's own minimum would
    // let a layout squeeze long captions.
    for (QPushButton *button : ui.centralWidget->findChildren<QPushButton *>()) {
        button->ensurePolished();
        button->setMinimumWidth(qMax(76, button->sizeHint().width()));
    }

    // A long path shows whole when hovered.
    for (QLineEdit *field :
        {ui.templateFolderEdit, ui.linesFileEdit, ui.contentBlockFolderEdit, ui.publisherIdEdit,
            ui.indexTemplateEdit, ui.headerImageEdit, ui.articleFolderEdit, ui.saveFolderEdit})
        connect(field, &QLineEdit::textChanged, field, &QWidget::setToolTip);

    // Keyboard order: the keyword panel, the left column, the first option of each group,
    // the right column, the options row, the other options, then what was added since.
    const QList<QWidget *> order = {ui.keywordList, ui.addKeywordButton, ui.removeKeywordButton,
        ui.clearKeywordsButton, ui.bulkImportButton, ui.templateFolderEdit,
        ui.browseTemplateFolderButton, ui.contentBlockFolderEdit, ui.browseContentBlockFolderButton,
        ui.indexTemplateEdit, ui.browseIndexTemplateButton, ui.articleFolderEdit,
        ui.browseArticleFolderButton, ui.randomLinksOption, ui.linkCountEdit,
        m_pageKindGroup->button(int(PageKinds[0].kind)), ui.linesFileEdit, ui.browseLinesFileButton,
        ui.publisherIdEdit, ui.headerImageEdit, ui.saveFolderEdit, ui.browseSaveFolderButton,
        ui.makePagesButton, ui.restoreDefaultsButton, ui.saveSettingsButton, ui.loadSettingsButton,
        ui.exitButton, ui.specificLinksOption};
    QList<QWidget *> chain = order;
    for (qsizetype i = 1; i < std::ssize(PageKinds); ++i)
        chain.append(m_pageKindGroup->button(int(PageKinds[i].kind)));
    chain.append(ui.cancelRunButton);
    chain.append(ui.checkPagesButton);
    chain.append(ui.previewPageButton);
    chain.append(ui.headerBanner);
    chain.append(m_aboutButton);
    chain.append(m_linkAllOption);
    chain.append(m_siteAddressEdit);
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void MainWindow::connectWidgets()
{
    Ui::MainWindow &ui = *m_ui;

    // The count follows every change of the list, whichever handler made it.
    QAbstractItemModel *keywords = ui.keywordList->model();
    connect(keywords, &QAbstractItemModel::rowsInserted, this, &MainWindow::updateKeywordCount);
    connect(keywords, &QAbstractItemModel::rowsRemoved, this, &MainWindow::updateKeywordCount);
    connect(keywords, &QAbstractItemModel::modelReset, this, &MainWindow::updateKeywordCount);

    connect(ui.headerBanner, &Banner::clicked, this, &MainWindow::openHelpPage);
    connect(m_aboutButton, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(ui.addKeywordButton, &QPushButton::clicked, this, &MainWindow::addKeyword);
    connect(ui.removeKeywordButton, &QPushButton::clicked, this, &MainWindow::removeKeyword);
    connect(ui.clearKeywordsButton, &QPushButton::clicked, this, &MainWindow::clearKeywords);
    connect(ui.bulkImportButton, &QPushButton::clicked, this, &MainWindow::importKeywords);
    connect(m_linkModeGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            updateLinkCountField();
    });
    connect(m_pageKindGroup, &QButtonGroup::idToggled, this, &MainWindow::updateLinkHint);

    const QString textFiles = tr("Text files (*.txt)");
    const QString templates = tr("All supported files (*.txt *.htm *.html);;"
                                 "Text files (*.txt);;HTM files (*.htm);;HTML files (*.html)");
    connect(ui.browseTemplateFolderButton, &QPushButton::clicked, this,
        [this] { browseFolderInto(m_ui->templateFolderEdit, tr("Choose the templates folder")); });
    connect(ui.browseContentBlockFolderButton, &QPushButton::clicked, this, [this] {
        browseFolderInto(m_ui->contentBlockFolderEdit, tr("Choose the content blocks folder"));
    });
    connect(ui.browseArticleFolderButton, &QPushButton::clicked, this,
        [this] { browseFolderInto(m_ui->articleFolderEdit, tr("Choose the articles folder")); });
    connect(ui.browseSaveFolderButton, &QPushButton::clicked, this, [this] {
        browseFolderInto(m_ui->saveFolderEdit, tr("Choose the folder to save pages to"));
    });
    connect(ui.browseLinesFileButton, &QPushButton::clicked, this, [this, textFiles] {
        browseFileInto(m_ui->linesFileEdit, tr("Choose the text file of lines"), textFiles);
    });
    connect(ui.browseIndexTemplateButton, &QPushButton::clicked, this, [this, templates] {
        browseFileInto(m_ui->indexTemplateEdit, tr("Choose the index template"), templates);
    });

    connect(ui.makePagesButton, &QPushButton::clicked, this, &MainWindow::makePages);
    connect(ui.restoreDefaultsButton, &QPushButton::clicked, this, &MainWindow::restoreDefaults);
    connect(ui.saveSettingsButton, &QPushButton::clicked, this, &MainWindow::saveSettings);
    connect(ui.loadSettingsButton, &QPushButton::clicked, this, &MainWindow::loadSettings);
    connect(ui.exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.cancelRunButton, &QPushButton::clicked, this, &MainWindow::cancelRun);
    connect(ui.checkPagesButton, &QPushButton::clicked, this, &MainWindow::checkPages);
    connect(ui.previewPageButton, &QPushButton::clicked, this, &MainWindow::previewPage);
    connect(m_cancelShortcut, &QShortcut::activated, this, &MainWindow::cancelRun);

    // Queued from the run's thread.
    connect(m_run.get(), &PageRun::started, this, &MainWindow::showRunStarted);
    connect(m_run.get(), &PageRun::progressed, this, &MainWindow::showProgress);
    connect(m_run.get(), &PageRun::ended, this, &MainWindow::showRunEnded);
    connect(m_run.get(), &PageRun::finished, this, &MainWindow::finishRun);
}

void MainWindow::fillPresetFields()
{
    ProjectSettings settings = settingsFromWindow();
    zelvaro::loadDefaults(settings, m_programFolder);
    showText(m_ui->indexTemplateEdit, settings.indexTemplate);
    showText(m_ui->contentBlockFolderEdit, settings.contentBlockFolder);
    showText(m_ui->linesFileEdit, settings.linesFile);
    showText(m_ui->templateFolderEdit, settings.templateFolder);
}

void MainWindow::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Sizes are right only once the style sheet has reached every child.
    ensurePolished();
    // The title bar and borders are not known before the window is shown; this leaves room
    // for the usual ones, so the title bar never opens off the screen.
    const QMargins frame(4, 40, 4, 4);
    const QSize room = available.size().shrunkBy(frame);
    // Roomy where the screen allows.
    const QSize size
        = sizeHint().expandedTo(QSize(940, 640)).boundedTo(room).expandedTo(minimumSizeHint());
    QRect outer(QPoint(), size.grownBy(frame));
    outer.moveCenter(available.center());
    // A window taller or wider than the screen keeps its title bar on it.
    outer.moveTopLeft(
        QPoint(qMax(outer.left(), available.left()), qMax(outer.top(), available.top())));
    setGeometry(outer.marginsRemoved(frame));
}

void MainWindow::updateKeywordCount()
{
    const int n = m_ui->keywordList->count();
    m_ui->keywordCountLabel->setText(n == 1 ? tr("1 keyword") : tr("%1 keywords").arg(n));
}

void MainWindow::updateLinkCountField()
{
    m_ui->linkCountEdit->setVisible(m_linkModeGroup->checkedId() == int(LinkMode::Specific));
}

void MainWindow::updateLinkHint()
{
    // Shows what the chosen page type does to a page's name.
    m_ui->linkHintLabel->setText(tr("One page per keyword, linked to each other:<br>"
                                    "blue widgets &rarr; <b>blue-widgets%1</b>")
                                     .arg(pageExtension(checkedPageKind())));
}

PageKind MainWindow::checkedPageKind() const
{
    const int id = m_pageKindGroup->checkedId();
    return id < 0 ? PageKinds[0].kind : PageKind(id);
}

ProjectSettings MainWindow::settingsFromWindow() const
{
    const Ui::MainWindow &ui = *m_ui;
    ProjectSettings s;
    s.templateFolder = ui.templateFolderEdit->text();
    s.contentBlockFolder = ui.contentBlockFolderEdit->text();
    s.articleFolder = ui.articleFolderEdit->text();
    s.linesFile = ui.linesFileEdit->text();
    s.indexTemplate = ui.indexTemplateEdit->text();
    s.saveFolder = ui.saveFolderEdit->text();
    s.headerImage = ui.headerImageEdit->text();
    s.publisherId = ui.publisherIdEdit->text();
    s.pageKind = checkedPageKind();
    s.linkMode = LinkMode(m_linkModeGroup->checkedId());
    s.linkCount = ui.linkCountEdit->text();
    s.keywords.reserve(ui.keywordList->count());
    for (int i = 0; i < ui.keywordList->count(); ++i)
        s.keywords.append(ui.keywordList->item(i)->text());
    s.adSnippets = m_snippets;
    s.siteAddress = m_siteAddressEdit->text();
    s.linkAll = m_linkAllOption->isChecked();
    return s;
}

void MainWindow::applySettings(const ProjectSettings &s)
{
    Ui::MainWindow &ui = *m_ui;
    showText(ui.templateFolderEdit, s.templateFolder);
    showText(ui.contentBlockFolderEdit, s.contentBlockFolder);
    showText(ui.indexTemplateEdit, s.indexTemplate);
    showText(ui.articleFolderEdit, s.articleFolder);
    showText(ui.linesFileEdit, s.linesFile);
    showText(ui.publisherIdEdit, s.publisherId);
    showText(ui.headerImageEdit, s.headerImage);
    showText(ui.saveFolderEdit, s.saveFolder);
    m_pageKindGroup->button(int(s.pageKind))->setChecked(true);
    // Checking the option shows or hides the count field, as a click would.
    m_linkModeGroup->button(int(s.linkMode))->setChecked(true);
    ui.linkCountEdit->setText(s.linkCount);
    showText(m_siteAddressEdit, s.siteAddress);
    m_linkAllOption->setChecked(s.linkAll);
}

bool MainWindow::isRunning() const
{
    return m_run->isRunning();
}

QList<QWidget *> MainWindow::runInputs() const
{
    const Ui::MainWindow &ui = *m_ui;
    QList<QWidget *> inputs
        = {ui.templateFolderEdit, ui.browseTemplateFolderButton, ui.linesFileEdit,
            ui.browseLinesFileButton, ui.contentBlockFolderEdit, ui.browseContentBlockFolderButton,
            ui.publisherIdEdit, ui.indexTemplateEdit, ui.browseIndexTemplateButton,
            ui.headerImageEdit, ui.articleFolderEdit, ui.browseArticleFolderButton,
            ui.saveFolderEdit, ui.browseSaveFolderButton, ui.linkCountEdit, ui.addKeywordButton,
            ui.removeKeywordButton, ui.clearKeywordsButton, ui.bulkImportButton, ui.makePagesButton,
            ui.restoreDefaultsButton, ui.saveSettingsButton, ui.loadSettingsButton,
            ui.checkPagesButton, ui.previewPageButton, m_linkAllOption, m_siteAddressEdit};
    for (QAbstractButton *option : m_linkModeGroup->buttons() + m_pageKindGroup->buttons())
        inputs.append(option);
    return inputs;
}

void MainWindow::setRunInputsEnabled(bool enabled)
{
    for (QWidget *input : runInputs())
        input->setEnabled(enabled);
}

void MainWindow::makePages()
{
    if (m_run->isRunning())
        return;
    m_focusBeforeRun = focusWidget();
    m_heldOutcome.reset();
    setRunInputsEnabled(false);
    m_cancelShortcut->setEnabled(true);
    m_run->start(settingsFromWindow());
}

void MainWindow::checkPages()
{
    if (m_run->isRunning())
        return;
    const ProjectSettings settings = settingsFromWindow();
    RandomSource random;
    CheckOutcome outcome;
    {
        // Every page is composed, which takes a moment for a long list.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        outcome = zelvaro::checkPages(settings, random);
        QApplication::restoreOverrideCursor();
    }
    if (outcome.status != RunStatus::Completed) {
        m_prompts.inform(outcome.message);
        return;
    }
    if (!m_checkReport)
        m_checkReport = new CheckReportDialog(this);
    m_checkReport->showOutcome(outcome);
    m_checkReport->show();
    m_checkReport->raise();
    m_checkReport->activateWindow();
}

void MainWindow::previewPage()
{
    if (m_run->isRunning())
        return;
    const ProjectSettings settings = settingsFromWindow();
    const QListWidgetItem *selected = m_ui->keywordList->currentItem();
    if (selected && !selected->isSelected())
        selected = nullptr;
    const QString keyword = selected ? selected->text() : settings.keywords.value(0);
    RandomSource random;
    const PreviewOutcome outcome = zelvaro::previewPage(settings, random, keyword);
    if (outcome.status != RunStatus::Completed) {
        m_prompts.inform(outcome.message);
        return;
    }
    if (!m_previewFolder)
        m_previewFolder = std::make_unique<QTemporaryDir>();
    // Named as the page would be, so the browser treats it by its extension.
    const QString path = m_previewFolder->filePath(QFile::decodeName(outcome.fileName));
    QSaveFile file(path);
    if (!m_previewFolder->isValid() || !file.open(QIODevice::WriteOnly)
        || file.write(outcome.page) != outcome.page.size() || !file.commit()) {
        m_prompts.inform(
            tr("The preview cannot be written to \"%1\": %2.").arg(path, file.errorString()));
        return;
    }
    Dialogs::openUrl(QUrl::fromLocalFile(path));
}

void MainWindow::cancelRun()
{
    if (!m_run->isRunning())
        return;
    m_run->requestStop();
    // Taken: a second press has nothing left to do.
    m_ui->cancelRunButton->setEnabled(false);
}

void MainWindow::showRunStarted(int total)
{
    Ui::MainWindow &ui = *m_ui;
    if (!m_busyCursor) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_busyCursor = true;
    }
    ui.progressBar->setRange(0, qMax(total, 1));
    ui.progressBar->setValue(0);
    ui.progressBar->setVisible(true);
    ui.cancelRunButton->setEnabled(!m_run->isStopRequested());
    ui.cancelRunButton->setVisible(true);
    if (ui.cancelRunButton->isEnabled())
        ui.cancelRunButton->setFocus();
    setWindowTitle(busyCaption());
}

void MainWindow::showProgress(int written, int total)
{
    m_ui->progressBar->setMaximum(qMax(total, 1));
    m_ui->progressBar->setValue(written);
}

void MainWindow::showRunEnded()
{
    m_ui->progressBar->setVisible(false);
    m_ui->cancelRunButton->setVisible(false);
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
    setWindowTitle(ProductName);
}

void MainWindow::finishRun(const RunOutcome &outcome)
{
    // A refused run never started, and a failed one may not have.
    m_ui->cancelRunButton->setVisible(false);
    m_cancelShortcut->setEnabled(false);
    setRunInputsEnabled(true);
    if (m_focusBeforeRun && m_focusBeforeRun->isEnabled())
        m_focusBeforeRun->setFocus();

    if (m_askingToQuit) {
        // Shown, or not, once the user has answered.
        m_heldOutcome = outcome;
        return;
    }
    if (m_quitAfterRun) {
        m_quitAfterRun = false;
        emit runFinished(outcome);
        close();
        return;
    }
    showOutcome(outcome);
    emit runFinished(outcome);
}

void MainWindow::showOutcome(const RunOutcome &outcome)
{
    if (outcome.status != RunStatus::Completed) {
        m_prompts.inform(outcome.message);
        return;
    }
    Dialogs::informWithDetails(
        this, outcome.message, describeRun(outcome, m_run->seed()), outcome.saveFolder);
}

QString MainWindow::describeRun(const RunOutcome &outcome, quint64 seed)
{
    // Long lists are cut: the box is for reading, the command line's report for everything.
    const auto listed = [](const QStringList &items) {
        constexpr qsizetype Shown = 20;
        if (items.isEmpty())
            return tr("none");
        QString text = items.first(qMin(Shown, items.size())).join(QStringLiteral(", "));
        if (items.size() > Shown)
            text += u' ' + tr("and %n more", nullptr, int(items.size() - Shown));
        return text;
    };
    QStringList clashes;
    for (const QStringList &keywords : outcome.clashes)
        clashes.append(u'"' + keywords.join(QStringLiteral("\", \"")) + u'"');
    QStringList lines;
    lines << tr("Pages written: %1").arg(outcome.pagesWritten)
          << tr("Folder: %1").arg(outcome.saveFolder)
          << tr("Seed: %1 (zelvaro-cli --seed %1 makes the same pages again)").arg(seed)
          << tr("Replaced files: %1").arg(listed(outcome.replaced))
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

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_run->isRunning()) {
        event->accept();
        return;
    }
    // The window stays until the run's thread has ended, whatever the answer.
    event->ignore();
    if (m_quitAfterRun || m_askingToQuit)
        return;
    m_askingToQuit = true;
    const bool quit = m_prompts.confirm(tr("Pages are being made. Stop the run and quit?"));
    m_askingToQuit = false;

    if (!m_heldOutcome) {
        if (quit) {
            m_quitAfterRun = true;
            cancelRun();
        }
        return;
    }
    // The run ended while the question was open.
    const RunOutcome outcome = *std::exchange(m_heldOutcome, std::nullopt);
    if (quit) {
        emit runFinished(outcome);
        event->accept();
        return;
    }
    showOutcome(outcome);
    emit runFinished(outcome);
}

void MainWindow::restoreDefaults()
{
    if (m_prompts.confirm(tr("Are you sure you want to restore the default settings?")))
        fillPresetFields();
}

void MainWindow::saveSettings()
{
    const SettingsStore store(storeName());
    QString reason;
    if (!store.save(settingsFromWindow(), &reason)) {
        m_prompts.inform(
            tr("The settings could not be saved to \"%1\": %2.").arg(store.fileName(), reason));
        return;
    }
    m_prompts.inform(tr("Current settings saved!"));
}

void MainWindow::loadSettings()
{
    if (!m_prompts.confirm(tr("Are you sure you want to load the last saved settings?")))
        return;
    ProjectSettings settings = settingsFromWindow();
    const SettingsStore store(storeName());
    QString reason;
    if (!store.load(settings, &reason)) {
        m_prompts.inform(
            tr("The settings could not be loaded from \"%1\": %2.").arg(store.fileName(), reason));
        return;
    }
    applySettings(settings);
    m_prompts.inform(tr("Loading complete!"));
}

void MainWindow::addKeyword()
{
    QListWidget *list = m_ui->keywordList;
    // Refused before asking, so nothing typed is lost to a full list.
    const QString refusal = keywordLimitRefusal(list->count(), 1);
    if (!refusal.isEmpty()) {
        m_prompts.inform(refusal);
        return;
    }
    const QString keyword = Dialogs::getText(this, tr("Keyword input"), tr("Enter a keyword:"));
    if (keyword.isEmpty())
        return;
    list->addItem(keyword);
}

void MainWindow::removeKeyword()
{
    QListWidget *list = m_ui->keywordList;
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    delete list->takeItem(list->row(selected.first()));
    list->clearSelection();
    list->setCurrentRow(-1);
}

void MainWindow::clearKeywords()
{
    if (!m_prompts.confirm(tr("Are you sure you want to remove all the keywords from the list?")))
        return;
    m_ui->keywordList->clear();
}

void MainWindow::importKeywords()
{
    BulkImportDialog dialog(m_ui->keywordList->count(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_ui->keywordList->addItems(dialog.keywords());
}

void MainWindow::openHelpPage()
{
    const QString address
        = SettingsStore(storeName()).address(QStringLiteral("HelpPage"), defaultHelpPageAddress());
    Dialogs::openUrl(QUrl(address));
}

namespace {

// Where a picker opens: at what the field names when it is there, else at home.
QString pickerStart(const QLineEdit *field, bool folder)
{
    const QFileInfo info(field->text());
    const bool there = !field->text().isEmpty() && (folder ? info.isDir() : info.isFile());
    return there ? info.absoluteFilePath() : QDir::homePath();
}

} // namespace

void MainWindow::browseFolderInto(QLineEdit *field, const QString &title)
{
    const QString folder = Dialogs::browseFolder(this, title, {}, pickerStart(field, true));
    if (!folder.isEmpty())
        showText(field, folder);
}

void MainWindow::browseFileInto(QLineEdit *field, const QString &title, const QString &filter)
{
    const QString name = Dialogs::getOpenFileName(this, title, pickerStart(field, false), filter);
    if (!name.isEmpty() && isUsableFile(name))
        showText(field, name);
}

void MainWindow::showAbout()
{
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
    if ((event->type() == QEvent::PaletteChange
            || event->type() == QEvent::ApplicationPaletteChange)
        && Artwork::isDark(QGuiApplication::palette()) != m_darkLook)
        applyLook();
}

QStringList MainWindow::droppedKeywordFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
            files.append(path);
    }
    return files;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_ui->keywordList->viewport())
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        // Refused during a run, as "&Add" is.
        const bool wanted = m_ui->addKeywordButton->isEnabled()
            && !droppedKeywordFiles(drag->mimeData()).isEmpty();
        if (wanted)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = droppedKeywordFiles(drop->mimeData());
        if (files.isEmpty() || !m_ui->addKeywordButton->isEnabled()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        importDroppedFiles(files);
        return true;
    }
    default:
        return QMainWindow::eventFilter(watched, event);
    }
}

void MainWindow::importDroppedFiles(const QStringList &files)
{
    QStringList keywords;
    for (const QString &file : files) {
        const std::optional<QString> text = BulkImportDialog::readKeywordFile(this, file);
        if (!text)
            return;
        keywords += splitKeywordText(*text);
    }
    // All files or none, as one batch of the bulk dialog.
    const QString refusal = keywordLimitRefusal(m_ui->keywordList->count(), keywords.size());
    if (!refusal.isEmpty()) {
        m_prompts.inform(refusal);
        return;
    }
    m_ui->keywordList->addItems(keywords);
}

} // namespace zelvaro::ui
