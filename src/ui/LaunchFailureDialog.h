#pragma once

#include <QDialog>

class QLineEdit;

namespace zelvaro::ui {

// Says that nothing could be started to open a path or an address, and hands it over: shown
// in a field to select from, and put on the clipboard by "&Copy".
class LaunchFailureDialog : public QDialog
{
    Q_OBJECT
public:
    LaunchFailureDialog(const QString &text, const QString &target, QWidget *parent = nullptr);

private:
    QLineEdit *m_target;
};

} // namespace zelvaro::ui
