/*
 * Keeps reported messages in arrival order and drops the questions it answers yes.
 */
#include "CliPrompts.h"

namespace zelvaro {

void CliPrompts::inform(const QString &text)
{
    m_messages.append(text);
}

bool CliPrompts::confirm(const QString &text)
{
    Q_UNUSED(text);
    return true;
}

} // namespace zelvaro
