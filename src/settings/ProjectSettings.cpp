/*
 * Finds a page kind's row in PageKinds; a value that matches no row gets the first, PHP.
 */
#include "settings/ProjectSettings.h"

namespace zelvaro {

const PageKindInfo &pageKindInfo(PageKind kind)
{
    for (const PageKindInfo &info : PageKinds) {
        if (info.kind == kind)
            return info;
    }
    return PageKinds[0];
}

QString pageExtension(PageKind kind)
{
    return QString::fromLatin1(pageKindInfo(kind).extension);
}

} // namespace zelvaro
