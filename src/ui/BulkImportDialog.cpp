/*
 * A modal dialog that ends with either a list of keywords or a whole data table. Typed text and
 * text files meet in the edit field, and addKeywords turns that field into m_keywords; a data file
 * skips the field, fills m_data and closes the dialog at once. The two static readers do the file
 * work, show a reading problem over the window they are given and answer with no value when they
 * fail.
 */
#include "ui/BulkImportDialog.h"

#include "platform/FileAccess.h"
#include "settings/DataFile.h"
#include "settings/InputValidation.h"
#include "settings/KeywordText.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/KeywordIntake.h"
#include "ui/KeywordLimit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <new>

namespace zelvaro::ui {

using namespace Qt::StringLiterals;

BulkImportDialog::BulkImportDialog(qsizetype listed, PageKind kind, QWidget *parent)
    : QDialog(parent)
    , m_listed(listed)
    , m_kind(kind)
{
    // Artwork's style sheet picks the dialog's background by this object name.
    setObjectName(QStringLiteral("bulkImportDialog"));
    setWindowTitle(tr("Bulk"));
    setModal(true);
    setStyleSheet(Artwork::styleSheet());

    m_keywordsLabel = new QLabel(tr("&Keywords:"), this);
    m_keywordsLabel->setObjectName(QStringLiteral("keywordsLabel"));
    m_keywordsEdit = new QPlainTextEdit(this);
    m_keywordsEdit->setObjectName(QStringLiteral("keywordsEdit"));
    m_keywordsEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_keywordsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab walks the buttons as the keyboard order says; keywords hold no tabs.
    m_keywordsEdit->setTabChangesFocus(true);
    m_keywordsEdit->setPlaceholderText(tr("One keyword per line"));
    m_keywordsEdit->setMinimumSize(420, 300);
    m_keywordsLabel->setBuddy(m_keywordsEdit);

    // In the platform's order: the box places them as the desktop's own dialogs do.
    m_buttons = new QDialogButtonBox(this);
    m_buttons->setObjectName(QStringLiteral("bulkButtons"));
    m_addKeywordsButton = m_buttons->addButton(tr("&Add keywords"), QDialogButtonBox::AcceptRole);
    m_addKeywordsButton->setObjectName(QStringLiteral("addKeywordsButton"));
    m_addKeywordsButton->setDefault(true);
    // Selects the [primary="true"] rules. Qt may not restyle a widget when such a property changes
    // later, so it is set before the dialog shows.
    m_addKeywordsButton->setProperty("primary", true);
    m_cancelButton = m_buttons->addButton(QDialogButtonBox::Cancel);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_importFileButton
        = m_buttons->addButton(tr("&Import from file..."), QDialogButtonBox::ActionRole);
    m_importFileButton->setObjectName(QStringLiteral("importFileButton"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 14);
    layout->setSpacing(8);
    layout->addWidget(m_keywordsLabel);
    layout->addWidget(m_keywordsEdit, 1);
    layout->addWidget(m_buttons);

    // Tab walks the buttons as the platform lays them out, after the text.
    QWidget *previous = m_keywordsEdit;
    // The box's layout can hold spacers as well as buttons; widget() is null for those, and they
    // are skipped. Each button is chained to the one before it, the first to the text.
    for (int i = 0; i < m_buttons->layout()->count(); ++i) {
        if (QWidget *button = m_buttons->layout()->itemAt(i)->widget()) {
            setTabOrder(previous, button);
            previous = button;
        }
    }

    m_keywordsEdit->setFocus();

    // Accepting goes through addKeywords, which may refuse and keep the dialog open.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &BulkImportDialog::addKeywords);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_importFileButton, &QPushButton::clicked, this, &BulkImportDialog::importFromFile);
}

// The limit is checked before anything is stored, so a refusal keeps both the text and the open
// dialog. A warning only informs: the accepted keywords are taken all the same.
void BulkImportDialog::addKeywords()
{
    // Split in memory: the program folder is no place for a scratch file.
    const KeywordIntake intake
        = takeKeywords(splitKeywordText(m_keywordsEdit->toPlainText()), m_kind);
    const QString refusal = keywordLimitRefusal(m_listed, intake.accepted.size());
    if (!refusal.isEmpty()) {
        Dialogs::inform(this, refusal);
        return;
    }
    const QString warning = intakeWarning(intake);
    if (!warning.isEmpty())
        Dialogs::warn(this, warning);
    m_keywords = intake.accepted;
    accept();
}

void BulkImportDialog::importFromFile()
{
    const QString name = Dialogs::getOpenFileName(
        this, tr("Choose file with keywords..."), m_lastFile, keywordFileFilter());
    if (name.isEmpty())
        return;
    // Remembered before reading, so the next chooser is given this name even if the file fails.
    m_lastFile = name;
    if (!isDataFileName(name)) {
        importKeywordFile(name);
        return;
    }
    setWindowTitle(tr("Bulk :: Importing data (please wait...)"));
    std::optional<DataTable> data = readDataFile(this, name);
    setWindowTitle(tr("Bulk"));
    if (!data)
        return;
    m_data = std::move(*data);
    // The list is emptied when a table is taken, so this import does not leave both behind.
    m_keywords.clear();
    accept();
}

// The data patterns are the extensions isDataFileName knows and have to change with them. The
// filter does not decide the route: under All files, the name still does.
QString BulkImportDialog::keywordFileFilter()
{
    return tr("Text files (*.txt);;Data files (*.csv *.tsv *.tab);;All files (*)");
}

// Goes by the ending alone, in upper or lower case: List.CSV is a data file, list.csv.txt is not.
bool BulkImportDialog::isDataFileName(const QString &fileName)
{
    for (const QLatin1StringView extension : {".csv"_L1, ".tsv"_L1, ".tab"_L1}) {
        if (fileName.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Success returns from inside the try; a refusal, a file error and a lack of memory each put their
// text in problem and meet at the one message at the end.
std::optional<DataTable> BulkImportDialog::readDataFile(QWidget *owner, const QString &fileName)
{
    if (!isUsableFile(fileName))
        return std::nullopt;
    QString problem;
    try {
        // Qualified, as the bare name would find this class's own readDataFile.
        DataReading read = zelvaro::readDataFile(fileName);
        // A plain return does not move a member out of a local, so without std::move the table
        // would be copied.
        if (read.refusal.isEmpty())
            return std::move(read.table);
        problem = read.refusal;
    } catch (const FileSystemError &error) {
        problem = tr("The file \"%1\" could not be read: %2.").arg(error.path(), error.reason());
    } catch (const std::bad_alloc &) {
        problem = tr("There is not enough memory to read the file \"%1\".").arg(fileName);
    }
    Dialogs::warn(owner, problem);
    return std::nullopt;
}

// True only when the field's text was replaced, and then the whole of it; on failure what was
// typed stays.
bool BulkImportDialog::importKeywordFile(const QString &path)
{
    // Regular files only: the window must not wait on a FIFO.
    if (!isUsableFile(path))
        return false;
    setWindowTitle(tr("Bulk :: Importing keywords (please wait...)"));
    const std::optional<QString> text = readKeywordFile(this, path);
    setWindowTitle(tr("Bulk"));
    if (!text)
        return false;
    m_keywordsEdit->setPlainText(*text);
    return true;
}

std::optional<QString> BulkImportDialog::readKeywordFile(QWidget *owner, const QString &fileName)
{
    if (!isUsableFile(fileName))
        return std::nullopt;
    QString problem;
    try {
        const KeywordBytes read = zelvaro::readKeywordFile(fileName);
        problem = keywordBytesRefusal(read, u'"' + fileName + u'"');
        // An empty problem means the bytes were accepted. They are decoded in the system's local
        // encoding, so the same file can read differently on another system.
        if (problem.isEmpty())
            return QString::fromLocal8Bit(read.bytes);
    } catch (const FileSystemError &error) {
        problem = tr("The file \"%1\" could not be read: %2.").arg(error.path(), error.reason());
    } catch (const std::bad_alloc &) {
        problem = tr("There is not enough memory to read the file \"%1\".").arg(fileName);
    }
    Dialogs::inform(owner, problem);
    return std::nullopt;
}

} // namespace zelvaro::ui
