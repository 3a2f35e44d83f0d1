#pragma once

#include "pools/RandomSource.h"

#include <QByteArray>
#include <QList>

#include <functional>

// Spun text: a group "{a|b|c}" stands for one of its alternatives.
//
// How a text is read:
// - Braces pair up as brackets do: a '}' closes the nearest '{' before it that is still open.
//   A '{' that nothing closes and a '}' that closes nothing are unmatched and stay as they are.
//   So "{a|{b|c}" keeps its first '{' and spins "{b|c}", and "{a|b}|c}" spins "{a|b}" and keeps
//   "|c}" as it is. Every unmatched brace lies outside every group.
// - A pair of braces holding a '|' at its own level (not inside a pair within it) is a group: it is
//   replaced by one of its alternatives, the texts between its braces and those '|', chosen
//   uniformly. Alternatives may be empty ("{|very }good") and hold groups of their own
//   ("{a {b|c}|d}"), which are spun in turn.
// - A pair without such a '|' stays with its braces ("p {color:red}"), but groups inside it are
//   spun ("p {x {a|b}}" gives "p {x a}" or "p {x b}").
// - Choices are drawn depth first, left to right, one per group reached; the alternatives not
//   taken draw nothing.
namespace zelvaro::SpunText {

// Picks one of count alternatives (count >= 2): returns 0..count-1.
using Chooser = std::function<int(int count)>;

// The text with every group replaced by the alternative choose picks. Linear in the text's
// size, without recursion; a text without a group is returned as it is, sharing its bytes.
QByteArray spin(const QByteArray &text, const Chooser &choose);

// The same, each alternative drawn uniformly from random.
QByteArray spin(const QByteArray &text, RandomSource &random);

// The stream of a page's spin choices, apart from the page's other draws: position as for the
// page's own stream (a keyword's position; the index page the one after the last keyword).
RandomSource choiceStream(quint64 runSeed, int position);

// An unmatched brace that looks like a broken group: a '{' with a '|' after it, or a '}' with
// a '|' before it, outside every group and before the next (after the previous) unmatched brace
// or the text's end (start).
struct BrokenBrace
{
    qsizetype offset = 0; // of the brace, in bytes
    int line = 0; // 1-based; lines end at "\n"
    char brace = '{';

    bool operator==(const BrokenBrace &) const = default;
};

// The broken braces of text, in text order.
QList<BrokenBrace> brokenBraces(const QByteArray &text);

} // namespace zelvaro::SpunText
