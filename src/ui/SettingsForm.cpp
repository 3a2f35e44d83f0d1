/*
 * Moves the project's settings between the main window's widgets and ProjectSettings: settings()
 * reads the widgets and apply() fills them. Two button groups use enum values as button ids, so a
 * choice converts to its setting and back by a cast. Toggling an option updates the link count
 * field or the file name hint, whether the user or apply() did it. The browse buttons write into
 * their fields only when a picker gives something to use.
 */
#include "ui/SettingsForm.h"

#include "settings/Defaults.h"
#include "settings/InputValidation.h"
#include "ui/Dialogs.h"
#include "ui_MainWindow.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>

namespace zelvaro::ui {

namespace {

// Text the program puts in a field is shown from its start, as the user would read a path.
void showText(QLineEdit *field, const QString &text)
{
    field->setText(text);
    // setText leaves the cursor at the end, which would scroll a long path to its tail.
    field->setCursorPosition(0);
}

// Where a picker opens: at what the field names when it is there, else at home.
QString pickerStart(const QLineEdit *field, bool folder)
{
    const QFileInfo info(field->text());
    // The path must be there and of the right kind: a file named in a folder field, or a path that
    // is gone, starts the picker at home.
    const bool there = !field->text().isEmpty() && (folder ? info.isDir() : info.isFile());
    return there ? info.absoluteFilePath() : QDir::homePath();
}

} // namespace

SettingsForm::SettingsForm(Ui::MainWindow &ui, QWidget *owner)
    : QObject(owner)
    , m_ui(ui)
    , m_owner(owner)
    , m_linkModeGroup(new QButtonGroup(this))
    , m_pageKindGroup(new QButtonGroup(this))
{
    // The ids are the LinkMode values: settings() casts checkedId() back, and apply() finds the
    // button by value. An option added without its id would break both.
    m_linkModeGroup->setObjectName(QStringLiteral("linkModeGroup"));
    m_linkModeGroup->addButton(ui.randomLinksOption, int(LinkMode::Random));
    m_linkModeGroup->addButton(ui.specificLinksOption, int(LinkMode::Specific));
    // Runs before the signals are connected, so checking the default page kind does not emit
    // pageKindChanged while the form is still being built.
    setUpPageKinds();

    // It keeps its place while hidden, so neither the frame nor the options move.
    QSizePolicy policy = ui.linkCountEdit->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    ui.linkCountEdit->setSizePolicy(policy);

    // A change of option toggles two buttons, the one left and the one chosen; acting on the
    // checked one alone does the work once.
    connect(m_linkModeGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            updateLinkCountField();
    });
    // The hint is brought up to date first, so whoever handles pageKindChanged finds it matching
    // the new kind.
    connect(m_pageKindGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (!checked)
            return;
        updateLinkHint();
        emit pageKindChanged();
    });
    connectBrowseButtons();
    ui.similarityLimitEdit->setValue(DefaultSimilarityLimit);

    // A long path shows whole when hovered.
    for (QLineEdit *field :
        {ui.templateFolderEdit, ui.linesFileEdit, ui.contentBlockFolderEdit, ui.publisherIdEdit,
            ui.indexTemplateEdit, ui.headerImageEdit, ui.articleFolderEdit, ui.saveFolderEdit})
        connect(field, &QLineEdit::textChanged, field, &QWidget::setToolTip);
    // The options checked so far gave no signal to the connections above, so the field and the
    // hint are matched to them by hand.
    updateLinkCountField();
    updateLinkHint();
}

void SettingsForm::setUpPageKinds()
{
    m_pageKindGroup->setObjectName(QStringLiteral("pageKindGroup"));
    // The options are laid out in the form; the table gives their captions and meaning.
    for (const PageKindInfo &info : PageKinds) {
        // Buttons are found by object name: a row whose word is "abc" needs a radio button
        // "abcOption" inside pageKindBox. A new row in PageKinds therefore needs a button in the
        // form as well; the assertion tells of a missing one in debug builds.
        auto *option = m_ui.pageKindBox->findChild<QRadioButton *>(
            QLatin1StringView(info.commandLineWord) + u"Option");
        Q_ASSERT(option);
        option->setText(tr(info.caption));
        m_pageKindGroup->addButton(option, int(info.kind));
    }
    // Needs a row for Php in the table, since button() finds only the ids added above.
    m_pageKindGroup->button(int(PageKind::Php))->setChecked(true);
}

void SettingsForm::connectBrowseButtons()
{
    const QString textFiles = tr("Text files (*.txt)");
    // Qt separates filters with two semicolons, so the first entry offers all three extensions
    // together.
    const QString templates = tr("All supported files (*.txt *.htm *.html);;"
                                 "Text files (*.txt);;HTM files (*.htm);;HTML files (*.html)");
    // The inner lambda copies field and title, because a click comes long after this function has
    // returned.
    const auto folderButton = [this](QPushButton *button, QLineEdit *field, const QString &title) {
        connect(button, &QPushButton::clicked, this,
            [this, field, title] { browseFolderInto(field, title); });
    };
    const auto fileButton = [this](QPushButton *button, QLineEdit *field, const QString &title,
                                const QString &filter) {
        connect(button, &QPushButton::clicked, this,
            [this, field, title, filter] { browseFileInto(field, title, filter); });
    };
    folderButton(m_ui.browseTemplateFolderButton, m_ui.templateFolderEdit,
        tr("Choose the templates folder"));
    folderButton(m_ui.browseContentBlockFolderButton, m_ui.contentBlockFolderEdit,
        tr("Choose the content blocks folder"));
    folderButton(
        m_ui.browseArticleFolderButton, m_ui.articleFolderEdit, tr("Choose the articles folder"));
    folderButton(
        m_ui.browseSaveFolderButton, m_ui.saveFolderEdit, tr("Choose the folder to save pages to"));
    fileButton(m_ui.browseLinesFileButton, m_ui.linesFileEdit, tr("Choose the text file of lines"),
        textFiles);
    fileButton(m_ui.browseIndexTemplateButton, m_ui.indexTemplateEdit,
        tr("Choose the index template"), templates);
}

PageKind SettingsForm::pageKind() const
{
    // checkedId() is -1 while no option is checked; the first row of the table stands in then.
    const int id = m_pageKindGroup->checkedId();
    return id < 0 ? PageKinds[0].kind : PageKind(id);
}

// Takes the settings by value and overwrites what the form has a widget for; anything else comes
// back as the caller passed it.
ProjectSettings SettingsForm::settings(ProjectSettings s) const
{
    s.templateFolder = m_ui.templateFolderEdit->text();
    s.contentBlockFolder = m_ui.contentBlockFolderEdit->text();
    s.articleFolder = m_ui.articleFolderEdit->text();
    s.linesFile = m_ui.linesFileEdit->text();
    s.indexTemplate = m_ui.indexTemplateEdit->text();
    s.saveFolder = m_ui.saveFolderEdit->text();
    s.headerImage = m_ui.headerImageEdit->text();
    s.publisherId = m_ui.publisherIdEdit->text();
    s.pageKind = pageKind();
    s.linkMode = LinkMode(m_linkModeGroup->checkedId());
    // Handed over as typed, even while the field is hidden; nothing is parsed or checked here.
    s.linkCount = m_ui.linkCountEdit->text();
    s.siteAddress = m_ui.siteAddressEdit->text();
    s.linkAll = m_ui.linkAllOption->isChecked();
    s.keepUnchanged = m_ui.keepUnchangedOption->isChecked();
    s.spin = m_ui.spinOption->isChecked();
    s.similarityLimit = m_ui.similarityLimitEdit->value();
    return s;
}

void SettingsForm::apply(const ProjectSettings &s)
{
    // Unlike setText alone, showText also brings the start of each path into view.
    showText(m_ui.templateFolderEdit, s.templateFolder);
    showText(m_ui.contentBlockFolderEdit, s.contentBlockFolder);
    showText(m_ui.indexTemplateEdit, s.indexTemplate);
    showText(m_ui.articleFolderEdit, s.articleFolder);
    showText(m_ui.linesFileEdit, s.linesFile);
    showText(m_ui.publisherIdEdit, s.publisherId);
    showText(m_ui.headerImageEdit, s.headerImage);
    showText(m_ui.saveFolderEdit, s.saveFolder);
    // If this kind is already checked nothing toggles, so pageKindChanged is emitted only on a
    // real change.
    m_pageKindGroup->button(int(s.pageKind))->setChecked(true);
    // Checking the option shows or hides the count field, as a click would.
    m_linkModeGroup->button(int(s.linkMode))->setChecked(true);
    m_ui.linkCountEdit->setText(s.linkCount);
    showText(m_ui.siteAddressEdit, s.siteAddress);
    m_ui.linkAllOption->setChecked(s.linkAll);
    m_ui.keepUnchangedOption->setChecked(s.keepUnchanged);
    m_ui.spinOption->setChecked(s.spin);
    m_ui.similarityLimitEdit->setValue(s.similarityLimit);
}

void SettingsForm::fillPresetFields(const QString &programFolder)
{
    // The defaults are loaded over the form's present values, and just the four preset fields are
    // written back. Whatever else loadDefaults may set does not reach the form.
    ProjectSettings settings = this->settings();
    zelvaro::loadDefaults(settings, programFolder);
    showText(m_ui.indexTemplateEdit, settings.indexTemplate);
    showText(m_ui.contentBlockFolderEdit, settings.contentBlockFolder);
    showText(m_ui.linesFileEdit, settings.linesFile);
    showText(m_ui.templateFolderEdit, settings.templateFolder);
}

QWidget *SettingsForm::widgetOf(SettingsField field) const
{
    // Includes the keyword list, though settings() does not read it. None has no widget, so
    // callers must be ready for a null pointer.
    switch (field) {
    case SettingsField::Keywords:
        return m_ui.keywordList;
    case SettingsField::TemplateFolder:
        return m_ui.templateFolderEdit;
    case SettingsField::ContentBlockFolder:
        return m_ui.contentBlockFolderEdit;
    case SettingsField::ArticleFolder:
        return m_ui.articleFolderEdit;
    case SettingsField::LinesFile:
        return m_ui.linesFileEdit;
    case SettingsField::IndexTemplate:
        return m_ui.indexTemplateEdit;
    case SettingsField::SaveFolder:
        return m_ui.saveFolderEdit;
    case SettingsField::LinkCount:
        return m_ui.linkCountEdit;
    case SettingsField::SiteAddress:
        return m_ui.siteAddressEdit;
    case SettingsField::None:
        break;
    }
    return nullptr;
}

QList<QWidget *> SettingsForm::inputs() const
{
    QList<QWidget *> inputs = {m_ui.templateFolderEdit, m_ui.browseTemplateFolderButton,
        m_ui.linesFileEdit, m_ui.browseLinesFileButton, m_ui.contentBlockFolderEdit,
        m_ui.browseContentBlockFolderButton, m_ui.publisherIdEdit, m_ui.indexTemplateEdit,
        m_ui.browseIndexTemplateButton, m_ui.headerImageEdit, m_ui.articleFolderEdit,
        m_ui.browseArticleFolderButton, m_ui.saveFolderEdit, m_ui.browseSaveFolderButton,
        m_ui.linkCountEdit, m_ui.linkAllOption, m_ui.keepUnchangedOption, m_ui.spinOption,
        m_ui.similarityLimitEdit, m_ui.siteAddressEdit};
    // Taken from the groups, so an option for a new page kind is included without a change here.
    for (QAbstractButton *option : m_linkModeGroup->buttons() + m_pageKindGroup->buttons())
        inputs.append(option);
    return inputs;
}

void SettingsForm::updateLinkCountField()
{
    // Hiding keeps the text, so a count typed earlier is back when specific links are chosen
    // again.
    m_ui.linkCountEdit->setVisible(m_linkModeGroup->checkedId() == int(LinkMode::Specific));
}

// The text has no dot before %1, so the extension must bring its own: ".php" would give
// "blue-widgets.php".
void SettingsForm::updateLinkHint()
{
    // Shows what the chosen page type does to a page's name.
    m_ui.linkHintLabel->setText(tr("One page per keyword: "
                                   "blue widgets &rarr; <b>blue-widgets%1</b>")
                                    .arg(pageExtension(pageKind())));
}

void SettingsForm::browseFolderInto(QLineEdit *field, const QString &title)
{
    // An empty answer leaves the field as it was.
    const QString folder = Dialogs::browseFolder(m_owner, title, {}, pickerStart(field, true));
    if (!folder.isEmpty())
        showText(field, folder);
}

void SettingsForm::browseFileInto(QLineEdit *field, const QString &title, const QString &filter)
{
    // A name that isUsableFile turns down is dropped like an empty one, and the field keeps its
    // old text.
    const QString name
        = Dialogs::getOpenFileName(m_owner, title, pickerStart(field, false), filter);
    if (!name.isEmpty() && isUsableFile(name))
        showText(field, name);
}

} // namespace zelvaro::ui
