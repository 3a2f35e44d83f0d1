/*
 * Runs the main window: it gathers keywords, paths and options, turns them into a ProjectSettings
 * and hands that to makePages, which reports back to this same window. SettingsFromWindow reads
 * the widgets for a run, a save, a load or the defaults, and ApplySettings writes loaded settings
 * back. During a run the progress callbacks pump the event loop to keep the window painted, with
 * m_running turning away a second start or a close. The widgets have to be built before Form_Load,
 * which already fills them.
 */
#include "ui/frmMain.h"

#include "engine/GenerationRun.h"
#include "settings/InputValidation.h"
#include "settings/SettingsStore.h"
#include "ui/Artwork.h"
#include "ui/Banner.h"
#include "ui/Dialogs.h"
#include "ui/KeywordLimit.h"
#include "ui/frmImport.h"
#include "ui/mdlBrowseFolder.h"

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
// Double semicolons part the entries of a Qt file filter, and spaces part the patterns within one
// entry.
const QString TemplateFilter = QStringLiteral("All supported files (*.txt *.htm *.html);;"
                                              "Text files (*.txt);;HTM files (*.htm);;"
                                              "HTML files (*.html)");

// Long runs repaint at most this often, so painting never slows the writing much.
constexpr qint64 PaintIntervalMs = 50;

QFrame *Section(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    // The dynamic property changes nothing by itself; it is a mark by which a style sheet's
    // selectors can find the frame. The primary and heading properties below work the same way.
    frame->setProperty("section", true);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

QPushButton *Button(
    const QString &caption, const QString &name, QWidget *parent, bool primary = false)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Set before the button is polished, because property selectors are matched at polishing; a
    // later change would not restyle the button by itself.
    button->setProperty("primary", primary);
    // Short captions get a button of a comfortable width; the style sheet's own minimum would
    // let a layout squeeze long captions.
    button->ensurePolished();
    // A size hint of 60 gives a minimum of 76, while a hint of 130 stays 130.
    button->setMinimumWidth(qMax(76, button->sizeHint().width()));
    return button;
}

QLabel *Heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("heading", true);
    return label;
}

QLineEdit *Field(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    // A long path shows whole when hovered.
    QObject::connect(field, &QLineEdit::textChanged, field, &QWidget::setToolTip);
    return field;
}

// The page type of an option of the "Page type" group.
PageKind PageKindOf(int index)
{
    // The order has to match the ids of the optType buttons (0 PHP, 1 HTML, 2 HTM) and the reverse
    // choice in ApplySettings. An id out of range is bounded, so the -1 a group returns with
    // nothing checked becomes Php.
    static const PageKind kinds[] = {PageKind::Php, PageKind::Html, PageKind::Htm};
    return kinds[qBound(0, index, 2)];
}

// Text the program puts in a field is shown from its start, as the user would read a path.
void Put(QLineEdit *field, const QString &text)
{
    field->setText(text);
    field->setCursorPosition(0);
}

} // namespace

// StoreName can be called from the initialiser list because it uses no member of the window. In
// the body the order counts: BuildWindow makes the widgets, Form_Load fills them, and
// CentreOnScreen comes last because it asks the finished layout for its size hints.
frmMain::frmMain(const QString &programFolder, QWidget *parent)
    : QMainWindow(parent)
    , m_programFolder(programFolder)
    , m_snippets(defaultAdSnippets(
          SettingsStore(StoreName()).address(QStringLiteral("AdScript"), defaultAdScriptAddress())))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ProductName);
    setWindowIcon(Artwork::AppIcon());
    BuildWindow();
    Form_Load();
    CentreOnScreen();
}

// The child widgets are deleted by the base class destructors, after this body has run and
// frmMain's own members are gone. Without the disconnect, a signal from the dying list could call
// UpdateKeywordCount on a window that is no longer whole.
frmMain::~frmMain()
{
    // The list empties itself while the window is taken apart; the count has nowhere to go.
    disconnect(ListKeywords->model(), nullptr, this, nullptr);
}

QString frmMain::StoreName() const
{
    // Taken afresh each time, like the saved settings: renaming the program renames its store.
    return SettingsStore::applicationNameFor(QCoreApplication::applicationFilePath());
}

// Builds the panels from top to bottom, then sets the tab order, then connects the handlers. As
// those connections come last, the starting values set on the way run no handler, and the state a
// handler would have brought about has to be set by hand.
void frmMain::BuildWindow()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    // Set before the panels exist, so that Button already measures its captions with the style
    // applied.
    central->setStyleSheet(Artwork::StyleSheet());
    setCentralWidget(central);

    ImageHeader = new Banner(Banner::Kind::Header, central);
    ImageHeader->setObjectName(QStringLiteral("ImageHeader"));
    ImageFooter = new Banner(Banner::Kind::Footer, central);
    ImageFooter->setObjectName(QStringLiteral("ImageFooter"));

    // Keyword panel.
    QFrame *Shape1 = Section(QStringLiteral("Shape1"), central);
    ListKeywords = new QListWidget(Shape1);
    ListKeywords->setObjectName(QStringLiteral("ListKeywords"));
    ListKeywords->setSelectionMode(QAbstractItemView::SingleSelection);
    // With one size for the rows the view need not measure each item, which counts in a long
    // keyword list.
    ListKeywords->setUniformItemSizes(true);
    ListKeywords->setMinimumHeight(96);
    lblKeywordCount = new QLabel(Shape1);
    lblKeywordCount->setObjectName(QStringLiteral("lblKeywordCount"));
    cmdAdd = Button(QStringLiteral("&Add"), QStringLiteral("cmdAdd"), Shape1);
    cmdDelete = Button(QStringLiteral("&Remove"), QStringLiteral("cmdDelete"), Shape1);
    cmdClear = Button(QStringLiteral("&Clear list"), QStringLiteral("cmdClear"), Shape1);
    cmdImport = Button(QStringLiteral("&Bulk"), QStringLiteral("cmdImport"), Shape1);
    {
        auto *heading = new QHBoxLayout;
        heading->addWidget(Heading(QStringLiteral("Select Keywords:"), Shape1));
        heading->addStretch(1);
        heading->addWidget(lblKeywordCount);
        auto *buttons = new QHBoxLayout;
        for (QPushButton *b : {cmdAdd, cmdDelete, cmdClear, cmdImport})
            buttons->addWidget(b);
        auto *layout = new QVBoxLayout(Shape1);
        layout->setContentsMargins(12, 10, 12, 12);
        layout->addLayout(heading);
        layout->addWidget(ListKeywords, 1);
        layout->addLayout(buttons);
    }

    // Linking panel.
    QFrame *Shape2 = Section(QStringLiteral("Shape2"), central);
    auto *Frame1 = new QGroupBox(QStringLiteral("Number of links"), Shape2);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *Frame2 = new QGroupBox(QStringLiteral("Page type"), Shape2);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    optLinks = new QButtonGroup(this);
    optLinks->setObjectName(QStringLiteral("optLinks"));
    optType = new QButtonGroup(this);
    optType->setObjectName(QStringLiteral("optType"));
    const auto option
        = [](QButtonGroup *group, const QString &caption, int index, QWidget *parent) {
              auto *radio = new QRadioButton(caption, parent);
              // The object name is the group's name plus the id, such as optLinks1. The id is also
              // what checkedId() returns later, so the numbers passed below carry meaning: 1 in
              // optLinks shows the count field and stands for LinkMode::Specific.
              radio->setObjectName(group->objectName() + QString::number(index));
              group->addButton(radio, index);
              return radio;
          };
    txtNumLinks = new QLineEdit(QStringLiteral("0"), Frame1);
    txtNumLinks->setObjectName(QStringLiteral("txtNumLinks"));
    txtNumLinks->setMaximumWidth(90);
    txtNumLinks->setToolTip(QStringLiteral("How many links each link block holds"));
    {
        // The field keeps its place while hidden, so the frame does not jump.
        QSizePolicy policy = txtNumLinks->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        txtNumLinks->setSizePolicy(policy);
        auto *layout = new QVBoxLayout(Frame1);
        layout->addWidget(option(optLinks, QStringLiteral("Random number of links"), 0, Frame1));
        layout->addWidget(option(optLinks, QStringLiteral("Specific number of links"), 1, Frame1));
        layout->addWidget(txtNumLinks);
        layout->addStretch(1);
    }
    {
        auto *layout = new QVBoxLayout(Frame2);
        layout->addWidget(option(optType, QStringLiteral("PHP"), 0, Frame2));
        layout->addWidget(option(optType, QStringLiteral("HTML"), 1, Frame2));
        layout->addWidget(option(optType, QStringLiteral("HTM"), 2, Frame2));
        layout->addStretch(1);
    }
    // No handler is connected yet, so checking the random option does not hide the count field;
    // that is done two lines below.
    optLinks->button(0)->setChecked(true);
    optType->button(0)->setChecked(true);
    txtNumLinks->setVisible(false);
    {
        auto *frames = new QHBoxLayout;
        frames->addWidget(Frame1, 3);
        frames->addWidget(Frame2, 2);
        auto *layout = new QVBoxLayout(Shape2);
        layout->setContentsMargins(12, 10, 12, 12);
        auto *hint = new QLabel(Shape2);
        hint->setObjectName(QStringLiteral("lblLinkHint"));
        hint->setTextFormat(Qt::RichText);
        // Shows what the chosen page type does to a page's name.
        const auto explain = [this, hint] {
            const QString extension = pageExtension(PageKindOf(optType->checkedId()));
            hint->setText(QStringLiteral("One page per keyword, linked to each other:<br>"
                                         "blue widgets &rarr; <b>blue-widgets%1</b>")
                              .arg(extension));
        };
        // The hint is the context object, so the connection ends with the label the lambda writes
        // to. The signal comes for the option switched off as well as for the one switched on;
        // explain reads checkedId() instead of the arguments, so the text ends up right either
        // way. The call after it writes the first text, as nothing has toggled since connecting.
        connect(optType, &QButtonGroup::idToggled, hint, explain);
        explain();
        layout->addWidget(Heading(QStringLiteral("Create Linking Structure:"), Shape2));
        layout->addLayout(frames);
        layout->addStretch(1);
        layout->addWidget(hint);
    }

    // The eight input rows, two columns, one frame each.
    struct Row
    {
        QString shape, label, field, browse;
    };
    // A row's position decides its grid cell and, further down, which member receives its field,
    // so moving a row here means changing those assignments and the tab order too. An empty browse
    // name gives a field without a button.
    const Row rows[8] = {
        {QStringLiteral("Shape3"), QStringLiteral("Select Templates Folder:"),
            QStringLiteral("txtTemplates"), QStringLiteral("cmdBrowse3")},
        {QStringLiteral("Shape4"), QStringLiteral("Select Text File for a random line of text:"),
            QStringLiteral("txtRandomText"), QStringLiteral("cmdBrowse5")},
        {QStringLiteral("Shape5"), QStringLiteral("Select the Folder with Random Content Blocks:"),
            QStringLiteral("txtTextFiles"), QStringLiteral("cmdBrowse4")},
        {QStringLiteral("Shape6"), QStringLiteral("Enter your Google Publisher ID:"),
            QStringLiteral("txtGoogleCode"), {}},
        {QStringLiteral("Shape7"), QStringLiteral("Select the Index Template:"),
            QStringLiteral("txtIndexTemplate"), QStringLiteral("cmdBrowse6")},
        {QStringLiteral("Shape8"), QStringLiteral("Enter the file name of your header image:"),
            QStringLiteral("txtHeader"), {}},
        {QStringLiteral("Shape9"), QStringLiteral("Select the Folder with your Articles:"),
            QStringLiteral("txtRandomFolder"), QStringLiteral("cmdBrowse1")},
        {QStringLiteral("Shape10"), QStringLiteral("Select Folder to Save your Pages to:"),
            QStringLiteral("txtSaveFolder"), QStringLiteral("cmdBrowse2")},
    };
    auto *inputs = new QGridLayout;
    inputs->setHorizontalSpacing(10);
    inputs->setVerticalSpacing(8);
    QLineEdit *fields[8] = {};
    QPushButton *browse[8] = {};
    for (int i = 0; i < 8; ++i) {
        QFrame *shape = Section(rows[i].shape, central);
        auto *label = new QLabel(rows[i].label, shape);
        fields[i] = Field(rows[i].field, shape);
        label->setBuddy(fields[i]);
        auto *line = new QHBoxLayout;
        line->addWidget(fields[i], 1);
        if (!rows[i].browse.isEmpty()) {
            browse[i] = Button(QStringLiteral("Browse..."), rows[i].browse, shape);
            line->addWidget(browse[i]);
        }
        auto *layout = new QVBoxLayout(shape);
        layout->setContentsMargins(12, 7, 12, 9);
        layout->setSpacing(4);
        layout->addWidget(label);
        layout->addLayout(line);
        inputs->addWidget(shape, i / 2, i % 2);
    }
    txtTemplates = fields[0];
    txtRandomText = fields[1];
    txtTextFiles = fields[2];
    txtGoogleCode = fields[3];
    txtIndexTemplate = fields[4];
    txtHeader = fields[5];
    txtRandomFolder = fields[6];
    txtSaveFolder = fields[7];
    // The numbers in the button names do not follow the table: row 0 has cmdBrowse3 and row 6 has
    // cmdBrowse1. Rows 3 and 5 have no button, so their entries stay null and are not picked out
    // here.
    QPushButton *cmdBrowse3 = browse[0];
    QPushButton *cmdBrowse5 = browse[1];
    QPushButton *cmdBrowse4 = browse[2];
    QPushButton *cmdBrowse6 = browse[4];
    QPushButton *cmdBrowse1 = browse[6];
    QPushButton *cmdBrowse2 = browse[7];

    // Options row.
    QFrame *Shape11 = Section(QStringLiteral("Shape11"), central);
    auto *lblOptions = new QLabel(QStringLiteral("Options:"), Shape11);
    lblOptions->setObjectName(QStringLiteral("lblOptions"));
    QFont larger = lblOptions->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    lblOptions->setFont(larger);
    cmdCreate = Button(QStringLiteral("&Make pages"), QStringLiteral("cmdCreate"), Shape11, true);
    cmdDefault = Button(QStringLiteral("&Restore default"), QStringLiteral("cmdDefault"), Shape11);
    cmdSave = Button(QStringLiteral("&Save settings"), QStringLiteral("cmdSave"), Shape11);
    cmdLoad = Button(QStringLiteral("&Load settings"), QStringLiteral("cmdLoad"), Shape11);
    cmdExit = Button(QStringLiteral("&Exit"), QStringLiteral("cmdExit"), Shape11);
    progressRun = new QProgressBar(Shape11);
    progressRun->setObjectName(QStringLiteral("progressRun"));
    // The bar puts its value for %v and its maximum for %m, giving for instance "3 of 20 pages".
    progressRun->setFormat(QStringLiteral("%v of %m pages"));
    progressRun->setMinimumWidth(60);
    {
        // Shown only during a run; its place is kept so the buttons never move.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setRetainSizeWhenHidden(true);
        progressRun->setSizePolicy(policy);
        progressRun->setVisible(false);
        auto *layout = new QHBoxLayout(Shape11);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->addWidget(lblOptions);
        layout->addSpacing(4);
        for (QPushButton *b : {cmdCreate, cmdDefault, cmdSave, cmdLoad, cmdExit})
            layout->addWidget(b);
        layout->addWidget(progressRun, 1);
    }

    auto *panels = new QHBoxLayout;
    panels->setSpacing(10);
    panels->addWidget(Shape1, 1);
    panels->addWidget(Shape2, 1);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->setSpacing(10);
    // The stretch lets the two panels take the spare height when the window grows, while the input
    // rows and the options row keep theirs.
    body->addLayout(panels, 1);
    body->addLayout(inputs);
    body->addWidget(Shape11);

    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ImageHeader);
    layout->addLayout(body, 1);
    layout->addWidget(ImageFooter);

    // Keyboard order: the keyword panel, the left column, the first option of each group,
    // the right column, the options row, then the other options.
    const QList<QWidget *> order
        = {ListKeywords, cmdAdd, cmdDelete, cmdClear, cmdImport, txtTemplates, cmdBrowse3,
            txtTextFiles, cmdBrowse4, txtIndexTemplate, cmdBrowse6, txtRandomFolder, cmdBrowse1,
            optLinks->button(0), txtNumLinks, optType->button(0), txtRandomText, cmdBrowse5,
            txtGoogleCode, txtHeader, txtSaveFolder, cmdBrowse2, cmdCreate, cmdDefault, cmdSave,
            cmdLoad, cmdExit, optLinks->button(1), optType->button(1), optType->button(2)};
    // setTabOrder links just two widgets, so the chain is tied pair by pair from the front. A
    // hidden txtNumLinks can stay in it, as Tab passes over hidden widgets.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The count follows every change of the list, whichever handler made it.
    connect(ListKeywords->model(), &QAbstractItemModel::rowsInserted, this,
        &frmMain::UpdateKeywordCount);
    connect(ListKeywords->model(), &QAbstractItemModel::rowsRemoved, this,
        &frmMain::UpdateKeywordCount);
    // Clearing a list widget resets its model without reporting removed rows, so cmdClear_Click
    // reaches the count through this signal.
    connect(
        ListKeywords->model(), &QAbstractItemModel::modelReset, this, &frmMain::UpdateKeywordCount);
    connect(ImageHeader, &Banner::clicked, this, &frmMain::ImageHeader_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmMain::cmdAdd_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmMain::cmdDelete_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmMain::cmdClear_Click);
    connect(cmdImport, &QPushButton::clicked, this, &frmMain::cmdImport_Click);
    // A change of option sends two signals, one for the button going off and one for the button
    // coming on. Passing on the checked one runs optLinks_Click once per change; choosing the
    // option that is already checked sends nothing.
    connect(optLinks, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            optLinks_Click(id);
    });
    connect(cmdBrowse3, &QPushButton::clicked, this, [this] {
        BrowseFolderInto(txtTemplates, QStringLiteral("Choose the folder with templates"));
    });
    connect(cmdBrowse4, &QPushButton::clicked, this, [this] {
        BrowseFolderInto(
            txtTextFiles, QStringLiteral("Select the folder with Random Content Blocks"));
    });
    connect(cmdBrowse1, &QPushButton::clicked, this, [this] {
        BrowseFolderInto(txtRandomFolder, QStringLiteral("Select the folder with your Articles"));
    });
    connect(cmdBrowse2, &QPushButton::clicked, this,
        [this] { BrowseFolderInto(txtSaveFolder, QStringLiteral("Choose where to save pages")); });
    connect(cmdBrowse5, &QPushButton::clicked, this,
        [this] { BrowseFileInto(txtRandomText, TextFileFilter); });
    connect(cmdBrowse6, &QPushButton::clicked, this,
        [this] { BrowseFileInto(txtIndexTemplate, TemplateFilter); });
    connect(cmdCreate, &QPushButton::clicked, this, &frmMain::cmdCreate_Click);
    connect(cmdDefault, &QPushButton::clicked, this, &frmMain::cmdDefault_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmMain::cmdSave_Click);
    connect(cmdLoad, &QPushButton::clicked, this, &frmMain::cmdLoad_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmMain::cmdExit_Click);

    // The list has not changed since the connections were made, so the label gets its first text,
    // "0 keywords", from this call.
    UpdateKeywordCount();
}

void frmMain::Form_Load()
{
    // The window is not shown yet; Qt remembers the request and gives the button the keyboard when
    // the window becomes active.
    cmdAdd->setFocus();
    LoadDefaults();
}

void frmMain::LoadDefaults()
{
    // Starts from what the window holds and writes just four fields back. The article and save
    // folders, publisher ID, header image, options and keywords therefore stay as the user left
    // them, whatever loadDefaults does to those settings.
    ProjectSettings settings = SettingsFromWindow();
    zelvaro::loadDefaults(settings, m_programFolder);
    Put(txtIndexTemplate, settings.indexTemplate);
    Put(txtTextFiles, settings.contentBlockFolder);
    Put(txtRandomText, settings.linesFile);
    Put(txtTemplates, settings.templateFolder);
}

void frmMain::CentreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The size is settled by steps, the later ones winning: the layout's wish, at least 940 by
    // 700, at most 95 % of the available area, but not below the smallest size the layout can
    // take. On a 1920 by 1080 area the bound is 1824 by 1026, so a wish of 900 by 650 becomes 940
    // by 700. On an 800 by 600 area the bound brings it down to 760 by 570, unless the smallest
    // layout needs more.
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

void frmMain::UpdateKeywordCount()
{
    const int n = ListKeywords->count();
    lblKeywordCount->setText(
        n == 1 ? QStringLiteral("1 keyword") : QStringLiteral("%1 keywords").arg(n));
}

// Takes the widgets as they stand and checks nothing: texts go in as typed, and the link count is
// read even while its field is hidden.
ProjectSettings frmMain::SettingsFromWindow() const
{
    ProjectSettings s;
    s.templateFolder = txtTemplates->text();
    s.contentBlockFolder = txtTextFiles->text();
    s.articleFolder = txtRandomFolder->text();
    s.linesFile = txtRandomText->text();
    s.indexTemplate = txtIndexTemplate->text();
    s.saveFolder = txtSaveFolder->text();
    s.headerImage = txtHeader->text();
    s.publisherId = txtGoogleCode->text();
    s.pageKind = PageKindOf(optType->checkedId());
    // Anything but id 1 counts as Random, including the -1 of a group with nothing checked.
    s.linkMode = optLinks->checkedId() == 1 ? LinkMode::Specific : LinkMode::Random;
    s.linkCount = txtNumLinks->text();
    s.keywords.reserve(ListKeywords->count());
    for (int i = 0; i < ListKeywords->count(); ++i)
        s.keywords.append(ListKeywords->item(i)->text());
    // The snippets have no widget; they are the ones made in the constructor.
    s.adSnippets = m_snippets;
    return s;
}

// Writes the fields and options only. The keyword list and m_snippets stay as they are, whatever s
// holds for them.
void frmMain::ApplySettings(const ProjectSettings &s)
{
    Put(txtTemplates, s.templateFolder);
    Put(txtTextFiles, s.contentBlockFolder);
    Put(txtIndexTemplate, s.indexTemplate);
    Put(txtRandomFolder, s.articleFolder);
    Put(txtRandomText, s.linesFile);
    Put(txtGoogleCode, s.publisherId);
    Put(txtHeader, s.headerImage);
    Put(txtSaveFolder, s.saveFolder);
    // The reverse of PageKindOf: kinds other than Php and Html go to button 2.
    const int type = s.pageKind == PageKind::Php ? 0 : s.pageKind == PageKind::Html ? 1 : 2;
    optType->button(type)->setChecked(true);
    // Checking the option runs optLinks_Click, as a click would.
    optLinks->button(s.linkMode == LinkMode::Specific ? 1 : 0)->setChecked(true);
    txtNumLinks->setText(s.linkCount);
}

void frmMain::inform(const QString &text)
{
    Dialogs::inform(this, text);
}

bool frmMain::confirm(const QString &text)
{
    return Dialogs::confirm(this, text);
}

void frmMain::cmdCreate_Click()
{
    // The progress callbacks pump the event loop, so a handler can be entered while makePages is
    // still at work; this turns back a second start.
    if (m_running)
        return;
    const ProjectSettings settings = SettingsFromWindow();
    // The window is passed twice because it plays two parts: it shows messages and asks questions
    // through inform and confirm, and it follows the run through runStarted, pageWritten, runEnded
    // and runFailed. The settings are a local copy, so a later change to the widgets does not
    // reach this run.
    makePages(settings, m_random, *this, *this);
}

void frmMain::runStarted(int total)
{
    m_running = true;
    setWindowTitle(BusyCaption);
    // Qt keeps override cursors on a stack, so this one has to be matched by the restore in
    // runEnded, or the busy cursor would stay.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // A range of 0 to 0 would turn the bar into an endless busy indicator, so a run without pages
    // gets a maximum of 1.
    progressRun->setRange(0, qMax(total, 1));
    progressRun->setValue(0);
    progressRun->setVisible(true);
    // Input waits in the queue while the run paints; it is thrown away at the end.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sincePaint.start();
}

void frmMain::pageWritten(int written, int total)
{
    // The maximum goes first: QProgressBar ignores a value outside its range, so with a grown
    // total the new value could be lost.
    progressRun->setMaximum(qMax(total, 1));
    progressRun->setValue(written);
    if (m_sincePaint.elapsed() >= PaintIntervalMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Restarted after the events are handled, so the time spent painting does not count
        // towards the next interval. At 10 ms a page, about every fifth call paints.
        m_sincePaint.restart();
    }
}

void frmMain::runEnded()
{
    // Clicks and keys made during the run are dropped, not replayed on an idle window.
    m_swallowInput = true;
    // Installed on the application object, the filter sees events before their target does, so
    // input aimed at child widgets or other windows is caught as well.
    qApp->installEventFilter(this);
    // Without the exclusion used during the run, this call delivers the input held back so far,
    // straight into eventFilter. m_running is still set, so a close request handled here is
    // ignored by closeEvent.
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    m_swallowInput = false;

    progressRun->setVisible(false);
    QApplication::restoreOverrideCursor();
    setWindowTitle(ProductName);
    // Cleared last, when the filter is gone and the title, cursor and progress bar are back to
    // their idle state.
    m_running = false;
}

void frmMain::runFailed(const RunFailure &failure)
{
    inform(failure.describe());
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (m_swallowInput) {
        // Just the input types are held back; paint, timer and other events fall through to the
        // base class, so the window goes on working while the queue is emptied.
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
            // Returning true keeps the event from its target, but Qt may still offer an unaccepted
            // key or wheel event to the parent widget; accepting it ends it here.
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // The run owns the window until its last page is written.
    if (m_running)
        event->ignore();
    else
        event->accept();
}

void frmMain::cmdDefault_Click()
{
    // Asked first because LoadDefaults overwrites four fields with no way back.
    if (confirm(QStringLiteral("Are you sure you want to restore the default settings?")))
        LoadDefaults();
}

void frmMain::cmdSave_Click()
{
    const SettingsStore store(StoreName());
    if (!store.save(SettingsFromWindow())) {
        inform(QStringLiteral("The settings could not be saved to \"%1\".").arg(store.fileName()));
        return;
    }
    inform(QStringLiteral("Current settings saved!"));
}

void frmMain::cmdLoad_Click()
{
    if (!confirm(QStringLiteral("Are you sure you want to load the last saved settings?")))
        return;
    // The load goes over the window's present values, so a setting that load does not touch keeps
    // what the window shows, and ApplySettings writes it back unchanged.
    ProjectSettings settings = SettingsFromWindow();
    SettingsStore(StoreName()).load(settings);
    ApplySettings(settings);
    inform(QStringLiteral("Loading complete!"));
}

void frmMain::cmdExit_Click()
{
    // Goes through closeEvent, so the button is refused during a run just as the title bar's close
    // button is.
    close();
}

void frmMain::cmdAdd_Click()
{
    // Refused before asking, so nothing typed is lost to a full list.
    const QString refusal = KeywordLimitRefusal(ListKeywords->count(), 1);
    if (!refusal.isEmpty()) {
        inform(refusal);
        return;
    }
    const QString keyword = Dialogs::GetText(
        this, QStringLiteral("Keyword input"), QStringLiteral("Enter a keyword:"));
    if (keyword.isEmpty())
        return;
    // The keyword goes to the end of the list as entered, with no trimming and no look for
    // duplicates here.
    ListKeywords->addItem(keyword);
}

void frmMain::cmdDelete_Click()
{
    const QList<QListWidgetItem *> selected = ListKeywords->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem removes the item from the list and hands its ownership to the caller, so it has to
    // be deleted here. The model then reports the removed row, which updates the count.
    delete ListKeywords->takeItem(ListKeywords->row(selected.first()));
    // After a removal the view may move on to a neighbouring row. Dropping both the selection and
    // the current row means a second click on Remove does nothing until the user picks another
    // keyword.
    ListKeywords->clearSelection();
    ListKeywords->setCurrentRow(-1);
}

void frmMain::cmdClear_Click()
{
    if (!confirm(QStringLiteral("Are you sure you want to remove all the keywords from the list?")))
        return;
    ListKeywords->clear();
}

void frmMain::cmdImport_Click()
{
    // The dialog is given the present count and refuses a batch that would go over the limit, so
    // the keywords it accepts are added below without another check.
    frmImport dialog(ListKeywords->count(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ListKeywords->addItems(dialog.keywords());
}

void frmMain::optLinks_Click(int)
{
    // Hiding the field does not clear it: the number is back when the option is chosen again. The
    // id passed in is not needed, as the group knows which option is checked.
    txtNumLinks->setVisible(optLinks->checkedId() == 1);
}

void frmMain::ImageHeader_Click()
{
    // The store is opened anew at each click, whereas the address for the ad snippets is read
    // once, in the constructor.
    const QString address
        = SettingsStore(StoreName()).address(QStringLiteral("HelpPage"), defaultHelpPageAddress());
    Dialogs::OpenUrl(QUrl(address));
}

void frmMain::BrowseFolderInto(QLineEdit *field, const QString &title)
{
    // A cancelled browser empties the field, as the folder buttons always have.
    Put(field, mdlBrowseFolder::BrowseFolder(title, {}, {}, this, true, false));
}

void frmMain::BrowseFileInto(QLineEdit *field, const QString &filter)
{
    // Both file fields share m_lastChosenFile, so the dialog for the index template is handed the
    // path last chosen for the text file, and the other way round.
    const QString name = Dialogs::GetOpenFileName(this, {}, m_lastChosenFile, filter);
    // Unlike the folder buttons, cancelling here leaves the field as it was.
    if (name.isEmpty())
        return;
    // Remembered before the check: a file that turns out not to be usable still becomes the next
    // starting point, while the field keeps its old text.
    m_lastChosenFile = name;
    if (isUsableFile(name))
        Put(field, name);
}

} // namespace zelvaro::ui
