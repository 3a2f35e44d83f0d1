#pragma once

#include <QString>
#include <QStringList>

namespace zelvaro {

// "php, html or htm": words listed as a choice, in their order.
QString listedAsChoice(QStringList words);

// The long options a parser's help text lists: QCommandLineParser tells its options no other
// way, and so every option added is also offered as a suggestion.
QStringList longOptionsIn(const QString &help);

// "did you mean --templates?" for the known options nearest to typed, or the empty text when
// none is near: at most a third of the typed letters edited, one for the shortest.
QString suggestionFor(const QString &typed, const QStringList &known);

} // namespace zelvaro
