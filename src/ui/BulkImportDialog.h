#pragma once

#include "settings/DataTable.h"
#include "settings/ProjectSettings.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zelvaro::ui {

// The bulk import dialog: one keyword per line, typed, pasted or read from a text file. A data
// file (.csv, .tsv, .tab) chosen there is added whole, its rows with their cells: the dialog
// closes with it at once, as its cells cannot be edited as lines.
class BulkImportDialog : public QDialog
{
    Q_OBJECT
public:
    // listed: how many keywords the main list holds, so a batch that would overflow it is
    // refused while the user can still trim it; kind: the page type the names are checked for.
    explicit BulkImportDialog(qsizetype listed, PageKind kind, QWidget *parent = nullptr);

    // The keywords that "&Add keywords" accepted, in line order: blank lines skipped, names a
    // run would refuse left out (and named in a warning).
    const QStringList &keywords() const { return m_keywords; }
    // The data file's rows the dialog was closed with; empty when it closed with keywords.
    const DataTable &data() const { return m_data; }

    // Reads a keyword file into the text box, within the keyword text limits; a file that is
    // refused or cannot be read is explained in a message box. False when nothing was read.
    bool importKeywordFile(const QString &path);

    // The text of a keyword file, as "&Import from file" reads it, within the keyword text
    // limits; files dropped on the list come through here too. Nothing for a file that fails the
    // file test; a refusal or a read error is shown to the user over owner.
    static std::optional<QString> readKeywordFile(QWidget *owner, const QString &fileName);
    // The table of a data file, as "&Import from file" and a drop read it, with the same limits
    // and refusals as the command line. Nothing for a file that fails the file test; a refusal
    // or a read error is shown to the user over owner.
    static std::optional<DataTable> readDataFile(QWidget *owner, const QString &fileName);
    // Whether a file is read as data rather than as lines: .csv, .tsv and .tab, any letter case.
    static bool isDataFileName(const QString &fileName);
    // What the keyword file picker offers.
    static QString keywordFileFilter();

private slots:
    void addKeywords();
    void importFromFile();

private:
    QLabel *m_keywordsLabel;
    QPlainTextEdit *m_keywordsEdit;
    QDialogButtonBox *m_buttons;
    QPushButton *m_addKeywordsButton;
    QPushButton *m_cancelButton;
    QPushButton *m_importFileButton;
    qsizetype m_listed;
    PageKind m_kind;
    QString m_lastFile;
    QStringList m_keywords;
    DataTable m_data;
};

} // namespace zelvaro::ui
