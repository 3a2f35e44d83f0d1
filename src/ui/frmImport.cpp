/*
 * Gathers keywords in a text box, typed or loaded from a file, and hands them over as a list.
 * Loading only fills the box; nothing reaches m_keywords until cmdAdd_Click has split the text and
 * found it within the limit. The caller therefore reads keywords() after exec() returns Accepted,
 * and a refused batch leaves the dialog open with its text untouched.
 */
#include "ui/frmImport.h"

#include "pools/FileAccess.h"
#include "settings/InputValidation.h"
#include "settings/KeywordText.h"
#include "ui/Artwork.h"
#include "ui/Dialogs.h"
#include "ui/KeywordLimit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvaro::ui {

namespace {
const QString Caption = QStringLiteral("Bulk");
const QString ImportingCaption = QStringLiteral("Bulk :: Importing keywords (please wait...)");
} // namespace

frmImport::frmImport(qsizetype listed, QWidget *parent)
    : QDialog(parent)
    , m_listed(listed)
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(Caption);
    setModal(true);
    setStyleSheet(Artwork::StyleSheet());

    Label2 = new QLabel(QStringLiteral("Keywords:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtKeywords = new QPlainTextEdit(this);
    txtKeywords->setObjectName(QStringLiteral("txtKeywords"));
    txtKeywords->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtKeywords->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab walks the buttons as the keyboard order says; keywords hold no tabs.
    txtKeywords->setTabChangesFocus(true);
    txtKeywords->setPlaceholderText(QStringLiteral("One keyword per line"));
    txtKeywords->setMinimumSize(420, 300);
    Label2->setBuddy(txtKeywords);

    cmdAdd = new QPushButton(QStringLiteral("&Add keywords"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdAdd->setDefault(true);
    cmdAdd->setProperty("primary", true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdImport = new QPushButton(QStringLiteral("&Import from file"), this);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    buttons->addWidget(cmdImport);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 14);
    layout->setSpacing(8);
    layout->addWidget(Label2);
    layout->addWidget(txtKeywords, 1);
    layout->addLayout(buttons);

    setTabOrder(txtKeywords, cmdAdd);
    setTabOrder(cmdAdd, cmdCancel);
    setTabOrder(cmdCancel, cmdImport);
    txtKeywords->setFocus();

    // The handlers can be plain methods, because connecting by member pointer needs no slots
    // section.
    connect(cmdAdd, &QPushButton::clicked, this, &frmImport::cmdAdd_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdImport, &QPushButton::clicked, this, &frmImport::cmdImport_Click);
}

void frmImport::cmdAdd_Click()
{
    // Split in memory: the program folder is no place for a scratch file.
    const QStringList keywords = splitKeywordText(txtKeywords->toPlainText());
    // m_listed was counted when the dialog opened and still holds, since a modal dialog keeps the
    // user from the main list. An empty refusal means the batch fits.
    const QString refusal = KeywordLimitRefusal(m_listed, keywords.size());
    if (!refusal.isEmpty()) {
        Dialogs::inform(this, refusal);
        return;
    }
    // Stored before accept(), so the list is ready when exec() returns.
    m_keywords = keywords;
    accept();
}

void frmImport::cmdImport_Click()
{
    const QString name
        = Dialogs::GetOpenFileName(this, QStringLiteral("Choose file with keywords..."), m_lastFile,
            QStringLiteral("Text files (*.txt)"));
    if (name.isEmpty())
        return;
    // Remembered before the check, so the next file dialog gets this name even if the file is not
    // taken.
    m_lastFile = name;
    if (!isUsableFile(name))
        return;

    setWindowTitle(ImportingCaption);
    QByteArray bytes;
    try {
        bytes = FileAccess::readAll(name);
    } catch (const FileSystemError &error) {
        // The usual caption returns before the message box opens; otherwise the title would speak
        // of importing for as long as the message stands.
        setWindowTitle(Caption);
        Dialogs::inform(this,
            QStringLiteral("The file \"%1\" could not be read: %2.")
                .arg(error.path(), error.reason()));
        return;
    }
    // Replaces what the box held instead of adding to it, reading the bytes in the system's local
    // 8-bit encoding.
    txtKeywords->setPlainText(QString::fromLocal8Bit(bytes));
    setWindowTitle(Caption);
}

} // namespace zelvaro::ui
