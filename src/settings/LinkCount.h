#pragma once

#include <QString>

#include <optional>

namespace zelvaro {

// The whole number a typed link count stands for: surrounding blanks ignored, an optional sign,
// digits with an optional fraction and exponent, rounded half to even. Empty when the text is not
// a number. Exact for any length of number; magnitudes past a million are clamped to
// +/- 1,000,000, which lies outside every range the program accepts.
std::optional<qint64> linkCountValue(const QString &text);

} // namespace zelvaro
