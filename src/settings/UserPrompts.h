#pragma once

#include <QString>

namespace zelvaro {

// How the core talks to the user: the window shows message boxes, the command line prints,
// tests record what was shown and script the answers.
class UserPrompts
{
public:
    virtual ~UserPrompts() = default;
    // A report or refusal: OK button, information icon.
    virtual void inform(const QString &text) = 0;
    // A question: Yes and No, Yes the default. True for Yes.
    virtual bool confirm(const QString &text) = 0;
};

} // namespace zelvaro
