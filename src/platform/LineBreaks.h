#pragma once

#include <QtGlobal>

namespace zelvaro {

// Calls line(start, length) for every line of text: a line ends at CR LF, a lone LF or a lone
// CR; a break at the very end gives no empty last line. One rule for lines files and keyword
// text alike, whether bytes or characters.
template <typename Char, typename LineFunction>
void forEachLine(const Char *text, qsizetype size, LineFunction line)
{
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && text[end] != Char(u'\r') && text[end] != Char(u'\n'))
            ++end;
        line(start, end - start);
        if (end < size && text[end] == Char(u'\r') && end + 1 < size
            && text[end + 1] == Char(u'\n'))
            end += 2;
        else if (end < size)
            ++end;
        start = end;
    }
}

} // namespace zelvaro
