#include "ui/MainWindow.h"

#include "engine/GenerationRun.h"
#include "settings/InputValidation.h"
#include "settings/SettingsStore.h"
#include "ui/Artwork.h"
#include "ui/Banner.h"
#include "ui/BulkImportDialog.h"
#include "ui/Dialogs.h"
#include "ui/KeywordLimit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace zelvaro::ui {

namespace {

const QString TextFileFilter = QStringLiteral("Text files (*.txt)");
const QString TemplateFilter = QStringLiteral("All supported files (*.txt *.htm *.html);;"
                                              "Text files (*.txt);;HTM files (*.htm);;"
                                              "HTML files (*.html)");

// Long runs repaint at most this often, so painting never slows the writing much.
constexpr qint64 PaintIntervalMs = 50;

QFrame *makeSection(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setProperty("section", true);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

QPushButton *makeButton(
    const QString &caption, const QString &name, QWidget *parent, bool primary = false)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setProperty("primary", primary);
    // Short captions get a button of a comfortable width; the style sheet's own minimum would
    // let a layout squeeze long captions.
    button->ensurePolished();
    button->setMinimumWidth(qMax(76, button->sizeHint().width()));
    return button;
}

QLabel *makeHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("heading", true);
    return label;
}

QLineEdit *makeField(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    // A long path shows whole when hovered.
    QObject::connect(field, &QLineEdit::textChanged, field, &QWidget::setToolTip);
    return field;
}

// The page type of an option of the "Page type" group.
PageKind pageKindAt(int index)
{
    static const PageKind kinds[] = {PageKind::Php, PageKind::Html, PageKind::Htm};
    return kinds[qBound(0, index, 2)];
}

// Text the program puts in a field is shown from its start, as the user would read a path.
void showText(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->setCursorPosition(0);
}

} // namespace

MainWindow::MainWindow(const QString &programFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_programFolder(programFolder)
    , m_snippets(defaultAdSnippets(
          SettingsStore(storeName()).address(QStringLiteral("AdScript"), defaultAdScriptAddress())))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(ProductName);
    setWindowIcon(Artwork::appIcon());
    buildWindow();
    m_addKeywordButton->setFocus();
    fillPresetFields();
    centreOnScreen();
}

MainWindow::~MainWindow()
{
    // The list empties itself while the window is taken apart; the count has nowhere to go.
    disconnect(m_keywordList->model(), nullptr, this, nullptr);
}

QString MainWindow::storeName() const
{
    // Taken afresh each time, like the saved settings: renaming the program renames its store.
    return SettingsStore::applicationNameFor(QCoreApplication::applicationFilePath());
}

void MainWindow::buildWindow()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setStyleSheet(Artwork::styleSheet());
    setCentralWidget(central);

    m_headerBanner = new Banner(Banner::Kind::Header, central);
    m_headerBanner->setObjectName(QStringLiteral("headerBanner"));
    m_footerBanner = new Banner(Banner::Kind::Footer, central);
    m_footerBanner->setObjectName(QStringLiteral("footerBanner"));

    // Keyword panel.
    QFrame *keywordPanel = makeSection(QStringLiteral("keywordPanel"), central);
    m_keywordList = new QListWidget(keywordPanel);
    m_keywordList->setObjectName(QStringLiteral("keywordList"));
    m_keywordList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_keywordList->setUniformItemSizes(true);
    m_keywordList->setMinimumHeight(96);
    m_keywordCountLabel = new QLabel(keywordPanel);
    m_keywordCountLabel->setObjectName(QStringLiteral("keywordCountLabel"));
    m_addKeywordButton
        = makeButton(QStringLiteral("&Add"), QStringLiteral("addKeywordButton"), keywordPanel);
    m_removeKeywordButton = makeButton(
        QStringLiteral("&Remove"), QStringLiteral("removeKeywordButton"), keywordPanel);
    m_clearKeywordsButton = makeButton(
        QStringLiteral("&Clear list"), QStringLiteral("clearKeywordsButton"), keywordPanel);
    m_bulkImportButton
        = makeButton(QStringLiteral("&Bulk"), QStringLiteral("bulkImportButton"), keywordPanel);
    {
        auto *heading = new QHBoxLayout;
        heading->addWidget(makeHeading(QStringLiteral("Select Keywords:"), keywordPanel));
        heading->addStretch(1);
        heading->addWidget(m_keywordCountLabel);
        auto *buttons = new QHBoxLayout;
        for (QPushButton *b :
            {m_addKeywordButton, m_removeKeywordButton, m_clearKeywordsButton, m_bulkImportButton})
            buttons->addWidget(b);
        auto *layout = new QVBoxLayout(keywordPanel);
        layout->setContentsMargins(12, 10, 12, 12);
        layout->addLayout(heading);
        layout->addWidget(m_keywordList, 1);
        layout->addLayout(buttons);
    }

    // Linking panel.
    QFrame *linkingPanel = makeSection(QStringLiteral("linkingPanel"), central);
    auto *linkCountBox = new QGroupBox(QStringLiteral("Number of links"), linkingPanel);
    linkCountBox->setObjectName(QStringLiteral("linkCountBox"));
    auto *pageKindBox = new QGroupBox(QStringLiteral("Page type"), linkingPanel);
    pageKindBox->setObjectName(QStringLiteral("pageKindBox"));
    m_linkModeGroup = new QButtonGroup(this);
    m_linkModeGroup->setObjectName(QStringLiteral("linkModeGroup"));
    m_pageKindGroup = new QButtonGroup(this);
    m_pageKindGroup->setObjectName(QStringLiteral("pageKindGroup"));
    const auto option = [](QButtonGroup *group, const QString &caption, const QString &name,
                            int index, QWidget *parent) {
        auto *radio = new QRadioButton(caption, parent);
        radio->setObjectName(name);
        group->addButton(radio, index);
        return radio;
    };
    m_linkCountEdit = new QLineEdit(QStringLiteral("0"), linkCountBox);
    m_linkCountEdit->setObjectName(QStringLiteral("linkCountEdit"));
    m_linkCountEdit->setMaximumWidth(90);
    m_linkCountEdit->setToolTip(QStringLiteral("How many links each link block holds"));
    {
        // The field keeps its place while hidden, so the frame does not jump.
        QSizePolicy policy = m_linkCountEdit->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_linkCountEdit->setSizePolicy(policy);
        auto *layout = new QVBoxLayout(linkCountBox);
        layout->addWidget(option(m_linkModeGroup, QStringLiteral("Random number of links"),
            QStringLiteral("randomLinksOption"), 0, linkCountBox));
        layout->addWidget(option(m_linkModeGroup, QStringLiteral("Specific number of links"),
            QStringLiteral("specificLinksOption"), 1, linkCountBox));
        layout->addWidget(m_linkCountEdit);
        layout->addStretch(1);
    }
    {
        auto *layout = new QVBoxLayout(pageKindBox);
        layout->addWidget(option(
            m_pageKindGroup, QStringLiteral("PHP"), QStringLiteral("phpOption"), 0, pageKindBox));
        layout->addWidget(option(
            m_pageKindGroup, QStringLiteral("HTML"), QStringLiteral("htmlOption"), 1, pageKindBox));
        layout->addWidget(option(
            m_pageKindGroup, QStringLiteral("HTM"), QStringLiteral("htmOption"), 2, pageKindBox));
        layout->addStretch(1);
    }
    m_linkModeGroup->button(0)->setChecked(true);
    m_pageKindGroup->button(0)->setChecked(true);
    m_linkCountEdit->setVisible(false);
    {
        auto *frames = new QHBoxLayout;
        frames->addWidget(linkCountBox, 3);
        frames->addWidget(pageKindBox, 2);
        auto *layout = new QVBoxLayout(linkingPanel);
        layout->setContentsMargins(12, 10, 12, 12);
        auto *hint = new QLabel(linkingPanel);
        hint->setObjectName(QStringLiteral("linkHintLabel"));
        hint->setTextFormat(Qt::RichText);
        // Shows what the chosen page type does to a page's name.
        const auto explain = [this, hint] {
            const QString extension = pageExtension(pageKindAt(m_pageKindGroup->checkedId()));
            hint->setText(QStringLiteral("One page per keyword, linked to each other:<br>"
                                         "blue widgets &rarr; <b>blue-widgets%1</b>")
                              .arg(extension));
        };
        connect(m_pageKindGroup, &QButtonGroup::idToggled, hint, explain);
        explain();
        layout->addWidget(makeHeading(QStringLiteral("Create Linking Structure:"), linkingPanel));
        layout->addLayout(frames);
        layout->addStretch(1);
        layout->addWidget(hint);
    }

    // The eight input rows, two columns, one frame each.
    struct Row
    {
        QString shape, label, field, browse;
    };
    const Row rows[8] = {
        {QStringLiteral("templateFolderRow"), QStringLiteral("Select Templates Folder:"),
            QStringLiteral("templateFolderEdit"), QStringLiteral("browseTemplateFolderButton")},
        {QStringLiteral("linesFileRow"),
            QStringLiteral("Select Text File for a random line of text:"),
            QStringLiteral("linesFileEdit"), QStringLiteral("browseLinesFileButton")},
        {QStringLiteral("contentBlockFolderRow"),
            QStringLiteral("Select the Folder with Random Content Blocks:"),
            QStringLiteral("contentBlockFolderEdit"),
            QStringLiteral("browseContentBlockFolderButton")},
        {QStringLiteral("publisherIdRow"), QStringLiteral("Enter your Google Publisher ID:"),
            QStringLiteral("publisherIdEdit"), {}},
        {QStringLiteral("indexTemplateRow"), QStringLiteral("Select the Index Template:"),
            QStringLiteral("indexTemplateEdit"), QStringLiteral("browseIndexTemplateButton")},
        {QStringLiteral("headerImageRow"),
            QStringLiteral("Enter the file name of your header image:"),
            QStringLiteral("headerImageEdit"), {}},
        {QStringLiteral("articleFolderRow"),
            QStringLiteral("Select the Folder with your Articles:"),
            QStringLiteral("articleFolderEdit"), QStringLiteral("browseArticleFolderButton")},
        {QStringLiteral("saveFolderRow"), QStringLiteral("Select Folder to Save your Pages to:"),
            QStringLiteral("saveFolderEdit"), QStringLiteral("browseSaveFolderButton")},
    };
    auto *inputs = new QGridLayout;
    inputs->setHorizontalSpacing(10);
    inputs->setVerticalSpacing(8);
    QLineEdit *fields[8] = {};
    QPushButton *browse[8] = {};
    for (int i = 0; i < 8; ++i) {
        QFrame *shape = makeSection(rows[i].shape, central);
        auto *label = new QLabel(rows[i].label, shape);
        fields[i] = makeField(rows[i].field, shape);
        label->setBuddy(fields[i]);
        auto *line = new QHBoxLayout;
        line->addWidget(fields[i], 1);
        if (!rows[i].browse.isEmpty()) {
            browse[i] = makeButton(QStringLiteral("Browse..."), rows[i].browse, shape);
            line->addWidget(browse[i]);
        }
        auto *layout = new QVBoxLayout(shape);
        layout->setContentsMargins(12, 7, 12, 9);
        layout->setSpacing(4);
        layout->addWidget(label);
        layout->addLayout(line);
        inputs->addWidget(shape, i / 2, i % 2);
    }
    m_templateFolderEdit = fields[0];
    m_linesFileEdit = fields[1];
    m_contentBlockFolderEdit = fields[2];
    m_publisherIdEdit = fields[3];
    m_indexTemplateEdit = fields[4];
    m_headerImageEdit = fields[5];
    m_articleFolderEdit = fields[6];
    m_saveFolderEdit = fields[7];
    QPushButton *browseTemplateFolderButton = browse[0];
    QPushButton *browseLinesFileButton = browse[1];
    QPushButton *browseContentBlockFolderButton = browse[2];
    QPushButton *browseIndexTemplateButton = browse[4];
    QPushButton *browseArticleFolderButton = browse[6];
    QPushButton *browseSaveFolderButton = browse[7];

    // Options row.
    QFrame *optionsRow = makeSection(QStringLiteral("optionsRow"), central);
    auto *optionsLabel = new QLabel(QStringLiteral("Options:"), optionsRow);
    optionsLabel->setObjectName(QStringLiteral("optionsLabel"));
    QFont larger = optionsLabel->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    optionsLabel->setFont(larger);
    m_makePagesButton = makeButton(
        QStringLiteral("&Make pages"), QStringLiteral("makePagesButton"), optionsRow, true);
    m_restoreDefaultsButton = makeButton(
        QStringLiteral("&Restore default"), QStringLiteral("restoreDefaultsButton"), optionsRow);
    m_saveSettingsButton = makeButton(
        QStringLiteral("&Save settings"), QStringLiteral("saveSettingsButton"), optionsRow);
    m_loadSettingsButton = makeButton(
        QStringLiteral("&Load settings"), QStringLiteral("loadSettingsButton"), optionsRow);
    m_exitButton = makeButton(QStringLiteral("&Exit"), QStringLiteral("exitButton"), optionsRow);
    m_progressBar = new QProgressBar(optionsRow);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setFormat(QStringLiteral("%v of %m pages"));
    m_progressBar->setMinimumWidth(60);
    {
        // Shown only during a run; its place is kept so the buttons never move.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setRetainSizeWhenHidden(true);
        m_progressBar->setSizePolicy(policy);
        m_progressBar->setVisible(false);
        auto *layout = new QHBoxLayout(optionsRow);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->addWidget(optionsLabel);
        layout->addSpacing(4);
        for (QPushButton *b : {m_makePagesButton, m_restoreDefaultsButton, m_saveSettingsButton,
                 m_loadSettingsButton, m_exitButton})
            layout->addWidget(b);
        layout->addWidget(m_progressBar, 1);
    }

    auto *panels = new QHBoxLayout;
    panels->setSpacing(10);
    panels->addWidget(keywordPanel, 1);
    panels->addWidget(linkingPanel, 1);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(10);
    body->addLayout(panels, 1);
    body->addLayout(inputs);
    body->addWidget(optionsRow);

    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_headerBanner);
    layout->addLayout(body, 1);
    layout->addWidget(m_footerBanner);

    // Keyboard order: the keyword panel, the left column, the first option of each group,
    // the right column, the options row, then the other options.
    const QList<QWidget *> order = {m_keywordList, m_addKeywordButton, m_removeKeywordButton,
        m_clearKeywordsButton, m_bulkImportButton, m_templateFolderEdit, browseTemplateFolderButton,
        m_contentBlockFolderEdit, browseContentBlockFolderButton, m_indexTemplateEdit,
        browseIndexTemplateButton, m_articleFolderEdit, browseArticleFolderButton,
        m_linkModeGroup->button(0), m_linkCountEdit, m_pageKindGroup->button(0), m_linesFileEdit,
        browseLinesFileButton, m_publisherIdEdit, m_headerImageEdit, m_saveFolderEdit,
        browseSaveFolderButton, m_makePagesButton, m_restoreDefaultsButton, m_saveSettingsButton,
        m_loadSettingsButton, m_exitButton, m_linkModeGroup->button(1), m_pageKindGroup->button(1),
        m_pageKindGroup->button(2)};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The count follows every change of the list, whichever handler made it.
    connect(m_keywordList->model(), &QAbstractItemModel::rowsInserted, this,
        &MainWindow::updateKeywordCount);
    connect(m_keywordList->model(), &QAbstractItemModel::rowsRemoved, this,
        &MainWindow::updateKeywordCount);
    connect(m_keywordList->model(), &QAbstractItemModel::modelReset, this,
        &MainWindow::updateKeywordCount);
    connect(m_headerBanner, &Banner::clicked, this, &MainWindow::openHelpPage);
    connect(m_addKeywordButton, &QPushButton::clicked, this, &MainWindow::addKeyword);
    connect(m_removeKeywordButton, &QPushButton::clicked, this, &MainWindow::removeKeyword);
    connect(m_clearKeywordsButton, &QPushButton::clicked, this, &MainWindow::clearKeywords);
    connect(m_bulkImportButton, &QPushButton::clicked, this, &MainWindow::importKeywords);
    connect(m_linkModeGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            updateLinkCountField();
    });
    connect(browseTemplateFolderButton, &QPushButton::clicked, this, [this] {
        browseFolderInto(m_templateFolderEdit, QStringLiteral("Choose the folder with templates"));
    });
    connect(browseContentBlockFolderButton, &QPushButton::clicked, this, [this] {
        browseFolderInto(m_contentBlockFolderEdit,
            QStringLiteral("Select the folder with Random Content Blocks"));
    });
    connect(browseArticleFolderButton, &QPushButton::clicked, this, [this] {
        browseFolderInto(
            m_articleFolderEdit, QStringLiteral("Select the folder with your Articles"));
    });
    connect(browseSaveFolderButton, &QPushButton::clicked, this, [this] {
        browseFolderInto(m_saveFolderEdit, QStringLiteral("Choose where to save pages"));
    });
    connect(browseLinesFileButton, &QPushButton::clicked, this,
        [this] { browseFileInto(m_linesFileEdit, TextFileFilter); });
    connect(browseIndexTemplateButton, &QPushButton::clicked, this,
        [this] { browseFileInto(m_indexTemplateEdit, TemplateFilter); });
    connect(m_makePagesButton, &QPushButton::clicked, this, &MainWindow::makePages);
    connect(m_restoreDefaultsButton, &QPushButton::clicked, this, &MainWindow::restoreDefaults);
    connect(m_saveSettingsButton, &QPushButton::clicked, this, &MainWindow::saveSettings);
    connect(m_loadSettingsButton, &QPushButton::clicked, this, &MainWindow::loadSettings);
    connect(m_exitButton, &QPushButton::clicked, this, &QWidget::close);

    updateKeywordCount();
}

void MainWindow::fillPresetFields()
{
    ProjectSettings settings = settingsFromWindow();
    zelvaro::loadDefaults(settings, m_programFolder);
    showText(m_indexTemplateEdit, settings.indexTemplate);
    showText(m_contentBlockFolderEdit, settings.contentBlockFolder);
    showText(m_linesFileEdit, settings.linesFile);
    showText(m_templateFolderEdit, settings.templateFolder);
}

void MainWindow::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Sizes are right only once the style sheet has reached every child.
    ensurePolished();
    // Roomy where the screen allows, leaving a margin for the frame on small screens.
    const QSize size = sizeHint()
                           .expandedTo(QSize(940, 700))
                           .boundedTo(available.size() * 0.95)
                           .expandedTo(minimumSizeHint());
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
}

void MainWindow::updateKeywordCount()
{
    const int n = m_keywordList->count();
    m_keywordCountLabel->setText(
        n == 1 ? QStringLiteral("1 keyword") : QStringLiteral("%1 keywords").arg(n));
}

ProjectSettings MainWindow::settingsFromWindow() const
{
    ProjectSettings s;
    s.templateFolder = m_templateFolderEdit->text();
    s.contentBlockFolder = m_contentBlockFolderEdit->text();
    s.articleFolder = m_articleFolderEdit->text();
    s.linesFile = m_linesFileEdit->text();
    s.indexTemplate = m_indexTemplateEdit->text();
    s.saveFolder = m_saveFolderEdit->text();
    s.headerImage = m_headerImageEdit->text();
    s.publisherId = m_publisherIdEdit->text();
    s.pageKind = pageKindAt(m_pageKindGroup->checkedId());
    s.linkMode = m_linkModeGroup->checkedId() == 1 ? LinkMode::Specific : LinkMode::Random;
    s.linkCount = m_linkCountEdit->text();
    s.keywords.reserve(m_keywordList->count());
    for (int i = 0; i < m_keywordList->count(); ++i)
        s.keywords.append(m_keywordList->item(i)->text());
    s.adSnippets = m_snippets;
    return s;
}

void MainWindow::applySettings(const ProjectSettings &s)
{
    showText(m_templateFolderEdit, s.templateFolder);
    showText(m_contentBlockFolderEdit, s.contentBlockFolder);
    showText(m_indexTemplateEdit, s.indexTemplate);
    showText(m_articleFolderEdit, s.articleFolder);
    showText(m_linesFileEdit, s.linesFile);
    showText(m_publisherIdEdit, s.publisherId);
    showText(m_headerImageEdit, s.headerImage);
    showText(m_saveFolderEdit, s.saveFolder);
    const int type = s.pageKind == PageKind::Php ? 0 : s.pageKind == PageKind::Html ? 1 : 2;
    m_pageKindGroup->button(type)->setChecked(true);
    // Checking the option runs updateLinkCountField, as a click would.
    m_linkModeGroup->button(s.linkMode == LinkMode::Specific ? 1 : 0)->setChecked(true);
    m_linkCountEdit->setText(s.linkCount);
}

void MainWindow::inform(const QString &text)
{
    Dialogs::inform(this, text);
}

bool MainWindow::confirm(const QString &text)
{
    return Dialogs::confirm(this, text);
}

void MainWindow::makePages()
{
    if (m_running)
        return;
    const ProjectSettings settings = settingsFromWindow();
    zelvaro::makePages(settings, m_random, *this, *this);
}

void MainWindow::runStarted(int total)
{
    m_running = true;
    setWindowTitle(BusyCaption);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_progressBar->setRange(0, qMax(total, 1));
    m_progressBar->setValue(0);
    m_progressBar->setVisible(true);
    // Input waits in the queue while the run paints; it is thrown away at the end.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sincePaint.start();
}

void MainWindow::pageWritten(int written, int total)
{
    m_progressBar->setMaximum(qMax(total, 1));
    m_progressBar->setValue(written);
    if (m_sincePaint.elapsed() >= PaintIntervalMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sincePaint.restart();
    }
}

void MainWindow::runEnded()
{
    // Clicks and keys made during the run are dropped, not replayed on an idle window.
    m_swallowInput = true;
    qApp->installEventFilter(this);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    m_swallowInput = false;

    m_progressBar->setVisible(false);
    QApplication::restoreOverrideCursor();
    setWindowTitle(ProductName);
    m_running = false;
}

void MainWindow::runFailed(const RunFailure &failure)
{
    inform(failure.describe());
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_swallowInput) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The run owns the window until its last page is written.
    if (m_running)
        event->ignore();
    else
        event->accept();
}

void MainWindow::restoreDefaults()
{
    if (confirm(QStringLiteral("Are you sure you want to restore the default settings?")))
        fillPresetFields();
}

void MainWindow::saveSettings()
{
    const SettingsStore store(storeName());
    if (!store.save(settingsFromWindow())) {
        inform(QStringLiteral("The settings could not be saved to \"%1\".").arg(store.fileName()));
        return;
    }
    inform(QStringLiteral("Current settings saved!"));
}

void MainWindow::loadSettings()
{
    if (!confirm(QStringLiteral("Are you sure you want to load the last saved settings?")))
        return;
    ProjectSettings settings = settingsFromWindow();
    SettingsStore(storeName()).load(settings);
    applySettings(settings);
    inform(QStringLiteral("Loading complete!"));
}

void MainWindow::addKeyword()
{
    // Refused before asking, so nothing typed is lost to a full list.
    const QString refusal = keywordLimitRefusal(m_keywordList->count(), 1);
    if (!refusal.isEmpty()) {
        inform(refusal);
        return;
    }
    const QString keyword = Dialogs::getText(
        this, QStringLiteral("Keyword input"), QStringLiteral("Enter a keyword:"));
    if (keyword.isEmpty())
        return;
    m_keywordList->addItem(keyword);
}

void MainWindow::removeKeyword()
{
    const QList<QListWidgetItem *> selected = m_keywordList->selectedItems();
    if (selected.isEmpty())
        return;
    delete m_keywordList->takeItem(m_keywordList->row(selected.first()));
    m_keywordList->clearSelection();
    m_keywordList->setCurrentRow(-1);
}

void MainWindow::clearKeywords()
{
    if (!confirm(QStringLiteral("Are you sure you want to remove all the keywords from the list?")))
        return;
    m_keywordList->clear();
}

void MainWindow::importKeywords()
{
    BulkImportDialog dialog(m_keywordList->count(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_keywordList->addItems(dialog.keywords());
}

void MainWindow::updateLinkCountField()
{
    m_linkCountEdit->setVisible(m_linkModeGroup->checkedId() == 1);
}

void MainWindow::openHelpPage()
{
    const QString address
        = SettingsStore(storeName()).address(QStringLiteral("HelpPage"), defaultHelpPageAddress());
    Dialogs::openUrl(QUrl(address));
}

void MainWindow::browseFolderInto(QLineEdit *field, const QString &title)
{
    // A cancelled browser empties the field, as the folder buttons always have.
    showText(field, Dialogs::browseFolder(this, title));
}

void MainWindow::browseFileInto(QLineEdit *field, const QString &filter)
{
    const QString name = Dialogs::getOpenFileName(this, {}, m_lastChosenFile, filter);
    if (name.isEmpty())
        return;
    m_lastChosenFile = name;
    if (isUsableFile(name))
        showText(field, name);
}

} // namespace zelvaro::ui
