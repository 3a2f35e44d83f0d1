#pragma once

#include <QtGlobal>

namespace zelvaro {

// A stretch of a composed page that is a view of a buffer the page was made from: size bytes at
// source, found at offset in the page.
struct PageSlice
{
    qsizetype offset = 0;
    const char *source = nullptr;
    qsizetype size = 0;

    // Shorter stretches are not worth listing: reading them again costs less than looking
    // them up.
    static constexpr qsizetype WorthListing = 256;
};

} // namespace zelvaro
