#pragma once

#include "settings/UserPrompts.h"

class QWidget;

namespace zelvaro::ui {

// The prompts of a window: message boxes titled "Zelvaro" over owner, through Dialogs. Only for
// the interface thread.
class WindowPrompts : public UserPrompts
{
public:
    explicit WindowPrompts(QWidget *owner);

    void inform(const QString &text) override;
    bool confirm(const QString &text) override;

private:
    QWidget *m_owner;
};

} // namespace zelvaro::ui
