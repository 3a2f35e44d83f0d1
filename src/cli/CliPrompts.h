#pragma once

#include "settings/UserPrompts.h"

#include <QStringList>

namespace zelvaro {

// The command line asks nothing: every question is answered yes, and what the core reports is
// kept for main() to print with the exit code that goes with it.
class CliPrompts : public UserPrompts
{
public:
    void inform(const QString &text) override;
    bool confirm(const QString &text) override;

    const QStringList &messages() const { return m_messages; }

private:
    QStringList m_messages;
};

} // namespace zelvaro
