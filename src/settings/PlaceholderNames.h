#pragma once

#include <QByteArrayView>

#include <algorithm>
#include <array>

namespace zelvaro {

// The names between "%%" that composition fills by itself. A data column of one of these names
// would never reach the page, since the built-in step fills the token first or leaves it alone.
inline constexpr std::array<QByteArrayView, 37> BuiltInPlaceholderNames = {"contentblock",
    "randomtext", "randomtext1", "randomtext2", "randomtext3", "randomtext4", "randomtext5",
    "header", "key word", "key+word", "key-word", "random keyword", "random+keyword",
    "random-keyword", "randomlinkshorizontal", "randomlinksverticle", "googlelinks", "banner",
    "leaderboard", "largerectangle", "skyscraper", "article", "random keyword1", "random+keyword1",
    "random-keyword1", "random keyword2", "random+keyword2", "random-keyword2", "random keyword3",
    "random+keyword3", "random-keyword3", "random keyword4", "random+keyword4", "random-keyword4",
    "random keyword5", "random+keyword5", "random-keyword5"};

// Whether name, compared exactly, is one of BuiltInPlaceholderNames.
inline bool isBuiltInPlaceholderName(QByteArrayView name)
{
    return std::find(BuiltInPlaceholderNames.begin(), BuiltInPlaceholderNames.end(), name)
        != BuiltInPlaceholderNames.end();
}

} // namespace zelvaro
