/*
 * Builds a warning box in its constructor: an icon, a wrapped message and the target in a
 * read-only field. That field is also where the dialog keeps the target, so the copy button reads
 * it back from there.
 */
#include "ui/LaunchFailureDialog.h"

#include "ui/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace zelvaro::ui {

LaunchFailureDialog::LaunchFailureDialog(
    const QString &text, const QString &target, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("launchFailureDialog"));
    setWindowTitle(ProductName);

    auto *icon = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side));
    auto *message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("launchFailureText"));
    message->setWordWrap(true);
    m_target = new QLineEdit(target, this);
    m_target->setObjectName(QStringLiteral("launchTargetEdit"));
    m_target->setReadOnly(true);
    // Wide enough for the target plus 24 pixels, up to 640: a target 300 pixels wide asks for 324,
    // one of 900 gets 640 and scrolls.
    m_target->setMinimumWidth(qMin(640, m_target->fontMetrics().horizontalAdvance(target) + 24));
    // A line edit starts with its cursor at the end, which would show just the tail of a long
    // target.
    m_target->setCursorPosition(0);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A button with the action role does not close the box, so its click needs a handler of its
    // own.
    QPushButton *copy = buttons->addButton(tr("&Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("copyTargetButton"));
    // Copying leaves the box open: the user may still want to read or select.
    connect(copy, &QPushButton::clicked, this,
        [this] { QGuiApplication::clipboard()->setText(m_target->text()); });
    // Close carries the reject role, so pressing it arrives here as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(message);
    textColumn->addWidget(m_target);
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(textColumn, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
    copy->setFocus();
}

} // namespace zelvaro::ui
