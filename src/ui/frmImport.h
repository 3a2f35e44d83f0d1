#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QLabel;

namespace zelvaro::ui {

// The bulk import dialog: one keyword per line, typed, pasted or read from a text file.
class frmImport : public QDialog
{
    Q_OBJECT
public:
    // listed: how many keywords the main list holds, so a batch that would overflow it is
    // refused while the user can still trim it.
    explicit frmImport(qsizetype listed, QWidget *parent = nullptr);

    // The keywords that "&Add keywords" accepted, in line order.
    const QStringList &keywords() const { return m_keywords; }

private:
    void cmdAdd_Click();
    void cmdImport_Click();

    QLabel *Label2;
    QPlainTextEdit *txtKeywords;
    QPushButton *cmdAdd;
    QPushButton *cmdCancel;
    QPushButton *cmdImport;
    qsizetype m_listed;
    QString m_lastFile;
    QStringList m_keywords;
};

} // namespace zelvaro::ui
