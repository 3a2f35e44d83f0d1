/*
 * Derives the file name of a page from its keyword and explains why a keyword cannot serve as one.
 * keywordNameRefusal tests the text first and then has pageFileNameFor build the real name to
 * measure it, so that the length checked is that of the name this code produces. shownText makes
 * characters visible that would be lost or misread in a message.
 */
#include "settings/KeywordNames.h"

#include <QCoreApplication>

#include <algorithm>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KeywordNames", text);
}

} // namespace

void appendPageFileName(QByteArray &names, QByteArrayView localKeyword, QByteArrayView extension)
{
    const qsizetype at = names.size();
    names.append(localKeyword);
    // The loop starts at the old end, so names already in the buffer stay as they are, and the
    // extension follows after it unchanged. "red shoes" becomes "red-shoes", the same name that
    // the keyword "red-shoes" gives.
    for (qsizetype i = at; i < names.size(); ++i) {
        if (names[i] == ' ')
            names[i] = '-';
    }
    names.append(extension);
}

QByteArray pageFileNameFor(const QString &keyword, PageKind kind)
{
    QByteArray name;
    appendPageFileName(name, keyword.toLocal8Bit(), pageExtension(kind).toLatin1());
    return name;
}

namespace {

bool isControl(QChar c)
{
    // Covers the codes 0 to 31 and 127: a tab or line break counts, a space (32) does not.
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

} // namespace

QString shownText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        // The code is written as two hexadecimal digits, padded with a zero, so a tab (9) is shown
        // as \x09.
        if (isControl(c))
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (c == QChar::ReplacementCharacter)
            shown += QStringLiteral("\\ufffd");
        else
            shown += c;
    }
    return shown;
}

QString keywordNameRefusal(const QString &keyword, PageKind kind)
{
    // The first test that fails gives the reason. NUL is also a control character, but the file
    // name test comes earlier and names it.
    const QString why = [&]() -> QString {
        if (keyword.isEmpty())
            return tr("an empty keyword gives a page without a name");
        // Web servers usually refuse to serve hidden files.
        if (keyword.startsWith(u'.'))
            return tr("a name starting with a dot makes a hidden page");
        if (keyword.contains(u'/') || keyword.contains(u'\\') || keyword.contains(QChar(0)))
            return tr("a file name cannot hold \"/\", \"\\\" or NUL");
        // Such a name cannot be told apart in a listing, and a link to it breaks.
        if (std::any_of(keyword.begin(), keyword.end(), isControl))
            return tr("a page name cannot hold control characters");
        // Two different bytes that are not UTF-8 both read as U+FFFD: two keywords, one page.
        if (keyword.contains(QChar::ReplacementCharacter))
            return tr("its text is not valid UTF-8 (\\ufffd marks where)");
        // Counted in bytes of the encoded name with its extension, not in characters: in UTF-8 an
        // "é" takes two. A name of exactly LongestFileName bytes passes.
        const qsizetype length = pageFileNameFor(keyword, kind).size();
        if (length > LongestFileName)
            return tr("its file name would be %1 bytes long, more than %2")
                .arg(length)
                .arg(LongestFileName);
        return {};
    }();
    if (why.isEmpty())
        return {};
    // One arg call fills both places, so a "%2" typed in the keyword stays as it is.
    return tr("The keyword \"%1\" cannot be used as a page name: %2.")
        .arg(shownKeyword(keyword), why);
}

QString firstKeywordNameRefusal(const ProjectSettings &settings)
{
    // Stops at the first keyword refused, in list order; an empty list gives the empty text.
    for (const QString &keyword : settings.keywords) {
        QString refusal = keywordNameRefusal(keyword, settings.pageKind);
        if (!refusal.isEmpty())
            return refusal;
    }
    return {};
}

} // namespace zelvaro
