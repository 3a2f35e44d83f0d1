#include "CliPrompts.h"

namespace zelvaro {

void CliPrompts::Inform(const QString &text)
{
    m_messages.append(text);
}

bool CliPrompts::Confirm(const QString &text)
{
    Q_UNUSED(text);
    return true;
}

} // namespace zelvaro
