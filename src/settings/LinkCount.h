#pragma once

#include "settings/ProjectSettings.h"

#include <QString>

#include <optional>

namespace zelvaro {

// The whole number a typed link count stands for: surrounding blanks ignored, an optional sign,
// digits with an optional fraction and exponent, rounded half to even. Empty when the text is not
// a number. Exact for any length of number; magnitudes past a million are clamped to
// +/- 1,000,000, which lies outside every range the program accepts.
std::optional<qint64> linkCountValue(const QString &text);

// The most links a block holds, and so the most a typed link count may ask for.
inline constexpr int MaxLinkCount = 300;
// The link count that stands for the random mode: every block draws its own number of links.
inline constexpr int RandomLinkCount = -1;

// The links per block that settings ask for: RandomLinkCount in the random mode, otherwise the
// typed count bounded to 0..MaxLinkCount (0 when it is not a number).
int linksPerBlock(const ProjectSettings &settings);

} // namespace zelvaro
