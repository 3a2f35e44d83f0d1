/*
 * Decides whether the names in a header row can serve as columns and picks the keyword column. A
 * first pass looks at each name by itself; the keyword column is chosen next, because the last
 * pass, which looks for built-in and repeated names, treats it differently. The first problem
 * found ends the work and becomes the message. Lines are matched to names by index, so nameLines
 * needs an entry for each name.
 */
#include "settings/DataHeaderCheck.h"

#include "settings/DataLineSplitter.h"
#include "settings/KeywordText.h"
#include "settings/PlaceholderNames.h"

#include <QCoreApplication>
#include <QHash>

namespace zelvaro {

namespace {

QString number(qint64 n)
{
    return QString::number(n);
}

// Folds ASCII letters only, so "KeyWord" matches, while " keyword" fails on its size, 8 bytes
// against 7.
bool isKeywordName(QByteArrayView name)
{
    constexpr QByteArrayView keyword = "keyword";
    if (name.size() != keyword.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != keyword[i])
            return false;
    }
    return true;
}

// CR and LF pass here because nameRefusal tests them itself, with a message of their own. Without
// the cast, the bytes of multi-byte UTF-8 text would be negative where char is signed, and would
// count as below 0x20.
bool holdsControl(QByteArrayView name)
{
    for (const char c : name) {
        if ((uchar(c) < 0x20 && c != '\r' && c != '\n') || c == 0x7f)
            return true;
    }
    return false;
}

// A name that no placeholder could carry, or that no message could show.
QString nameRefusal(
    const QString &subject, const QList<QByteArray> &names, const QList<qint32> &nameLines)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray &name = names.at(i);
        const QString column = number(i + 1);
        const QString line = number(nameLines.at(i));
        const qsizetype bad = firstInvalidUtf8Byte(name);
        if (name.isEmpty())
            return QCoreApplication::translate(
                "DataFile", "%1 has no name for column %2 on line %3.")
                .arg(subject, column, line);
        if (bad >= 0)
            return QCoreApplication::translate(
                "DataFile", "%1 has text that is not UTF-8 in %2 on line %3.")
                .arg(subject, QCoreApplication::translate("DataFile", "column %1").arg(column),
                    number(lineWithin(name, bad, nameLines.at(i))));
        if (name.contains('\r') || name.contains('\n'))
            return QCoreApplication::translate(
                "DataFile", "%1 has a line break in the name of column %2 on line %3.")
                .arg(subject, column, line);
        if (holdsControl(name))
            return QCoreApplication::translate(
                "DataFile", "%1 has a control character in the name of column %2 on line %3.")
                .arg(subject, column, line);
        if (name.contains('%'))
            return QCoreApplication::translate(
                "DataFile", "%1 has a % sign in the name of column %2 on line %3.")
                .arg(subject, column, line);
    }
    return {};
}

} // namespace

QString headerRefusal(const QString &subject, const QList<QByteArray> &names,
    const QList<qint32> &nameLines, qsizetype &keywordColumn)
{
    QString refusal = nameRefusal(subject, names, nameLines);
    if (!refusal.isEmpty())
        return refusal;

    // Without a column named "keyword" the first one takes the role. With several, such as
    // "KEYWORD" and "keyword", the leftmost wins.
    keywordColumn = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (isKeywordName(names.at(i))) {
            keywordColumn = i;
            break;
        }
    }

    // The keys are views into the arrays of names, so names must stay unchanged while this hash is
    // in use.
    QHash<QByteArrayView, qsizetype> seen;
    seen.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray &name = names.at(i);
        const QString shown = QString::fromUtf8(name);
        // The keyword column fills no placeholder, so any name suits it.
        if (i != keywordColumn && isBuiltInPlaceholderName(name)) {
            return QCoreApplication::translate("DataFile",
                "%1 names column %2 \"%3\" on line %4, but %%%3%% is a built-in "
                "placeholder.")
                .arg(subject, number(i + 1), shown, number(nameLines.at(i)));
        }
        // Names are compared byte for byte, so "City" and "city" can stand side by side. The
        // keyword column takes part too: the header city,size,city is refused, naming columns 1
        // and 3.
        const auto earlier = seen.constFind(name);
        if (earlier != seen.cend()) {
            return QCoreApplication::translate(
                "DataFile", "%1 names two columns \"%2\" on line %3 (columns %4 and %5).")
                .arg(subject, shown, number(nameLines.at(i)), number(*earlier + 1), number(i + 1));
        }
        seen.insert(name, i);
    }
    return {};
}

} // namespace zelvaro
