/*
 * Passes a window's messages and yes-or-no questions on to Dialogs, with the owner given at
 * construction.
 */
#include "ui/WindowPrompts.h"

#include "ui/Dialogs.h"

namespace zelvaro::ui {

WindowPrompts::WindowPrompts(QWidget *owner)
    : m_owner(owner)
{
}

void WindowPrompts::inform(const QString &text)
{
    Dialogs::inform(m_owner, text);
}

bool WindowPrompts::confirm(const QString &text)
{
    return Dialogs::confirm(m_owner, text);
}

} // namespace zelvaro::ui
