#include "settings/ProjectSettings.h"

namespace zelvaro {

QString PageExtension(PageKind type)
{
    switch (type) {
    case PageKind::Html:
        return QStringLiteral(".html");
    case PageKind::Htm:
        return QStringLiteral(".htm");
    case PageKind::Php:
        break;
    }
    return QStringLiteral(".php");
}

} // namespace zelvaro
