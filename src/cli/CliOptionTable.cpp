/*
 * Declares the command line of the program: which options exist, what help says about them and in
 * what order. Options that set a text field of the settings come from one constant table, which
 * ties each name to a ProjectSettings member and is also handed out through fieldOptions(). The
 * rest are added one by one in addCliOptions(), which has to run before the parser parses. Nothing
 * here reads or checks a value, so ranges, defaults and conflicts are left to whoever reads the
 * parser. Help texts stay untranslated literals until an option is built.
 */
#include "CliOptionTable.h"

#include "CliPublish.h"

#include <QCoreApplication>

namespace zelvaro {

namespace {

// The descriptions and value names are translated where the options are made.
const FieldOption FieldOptions[] = {
    {"templates", QT_TRANSLATE_NOOP("CliOptions", "DIR"),
        QT_TRANSLATE_NOOP("CliOptions", "Folder of page templates."),
        &ProjectSettings::templateFolder, true},
    {"content-blocks", QT_TRANSLATE_NOOP("CliOptions", "DIR"),
        QT_TRANSLATE_NOOP("CliOptions", "Folder of random content blocks."),
        &ProjectSettings::contentBlockFolder, true},
    {"articles", QT_TRANSLATE_NOOP("CliOptions", "DIR"),
        QT_TRANSLATE_NOOP("CliOptions", "Folder of articles."), &ProjectSettings::articleFolder,
        true},
    {"lines", QT_TRANSLATE_NOOP("CliOptions", "FILE"),
        QT_TRANSLATE_NOOP("CliOptions", "Text file of random lines."), &ProjectSettings::linesFile,
        true},
    {"index-template", QT_TRANSLATE_NOOP("CliOptions", "FILE"),
        QT_TRANSLATE_NOOP("CliOptions", "Template of the index page."),
        &ProjectSettings::indexTemplate, true},
    {"save-folder", QT_TRANSLATE_NOOP("CliOptions", "DIR"),
        QT_TRANSLATE_NOOP("CliOptions", "Folder the pages are written to."),
        &ProjectSettings::saveFolder, true},
    {"header", QT_TRANSLATE_NOOP("CliOptions", "TEXT"),
        QT_TRANSLATE_NOOP("CliOptions", "File name of the header image."),
        &ProjectSettings::headerImage, false},
    {"publisher-id", QT_TRANSLATE_NOOP("CliOptions", "TEXT"),
        QT_TRANSLATE_NOOP("CliOptions", "Advertising publisher ID."), &ProjectSettings::publisherId,
        false},
    {"site-url", QT_TRANSLATE_NOOP("CliOptions", "URL"),
        QT_TRANSLATE_NOOP("CliOptions",
            "Address the pages will be served from; writes sitemap.xml (empty: none)."),
        &ProjectSettings::siteAddress, false},
};

// Meant for the plain ASCII names and words of the tables. A UTF-8 literal would come out garbled,
// since each byte becomes one character.
QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

// The context must be the same CliOptions that the QT_TRANSLATE_NOOP marks carry, or the lookup
// finds nothing. Text without a translation comes back as it is. The lookup key is the whole
// source text, so rewording a description also drops its translations until they are updated.
QString translated(const char *text)
{
    return QCoreApplication::translate("CliOptions", text);
}

// The value name arrives ready for display, because some are built from words that must not be
// translated, while the description arrives raw and is translated here. A value name that isn't
// empty is what makes the parser expect a value. No default is set, so value() is empty for an
// option that wasn't given, and isSet() tells that apart from an empty value.
QCommandLineOption valueOption(const char *name, const QString &valueName, const char *description)
{
    return QCommandLineOption(latin1(name), translated(description), valueName);
}

// Without a value name the parser takes the option as a plain switch and rejects a form such as
// --quiet=1.
QCommandLineOption flagOption(const char *name, const char *description)
{
    return QCommandLineOption(latin1(name), translated(description));
}

} // namespace

// A view of the static table, not a copy, so it stays valid as long as the program runs.
std::span<const FieldOption> fieldOptions()
{
    return FieldOptions;
}

QStringList pageTypeWords()
{
    QStringList words;
    for (const PageKindInfo &info : PageKinds)
        words.append(latin1(info.commandLineWord));
    return words;
}

// Help lists options in the order they are added, so moving a call here moves its line there. A
// name may be added only once: the parser refuses a second option of the same name with just a
// warning.
void addCliOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QCoreApplication::translate("CliOptions",
        "Makes one web page per keyword from templates, articles, content blocks and lines of\n"
        "text. Fields start from the presets beside the program, or from the saved settings with\n"
        "--load-settings; the options below then set them. An empty TEXT empties a field."));
    // Our own help and version options: the stock ones also offer Qt's GUI options, which a
    // QCoreApplication does not have.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("CliOptions", "Show this help.")));
    // Since addVersionOption() and addHelpOption() aren't used, process() doesn't act on these two
    // by itself. The caller has to test for them.
    parser.addOption(flagOption("version", QT_TRANSLATE_NOOP("CliOptions", "Show the version.")));
    // Only the value name is translated here. valueOption() translates the description, and doing
    // it twice would look up text that is already translated.
    for (const FieldOption &f : FieldOptions)
        parser.addOption(valueOption(f.name, translated(f.valueName), f.description));
    // The words stay untranslated because they are typed exactly as shown: php and html would read
    // php|html.
    parser.addOption(valueOption("page-type", pageTypeWords().join(u'|'),
        QT_TRANSLATE_NOOP("CliOptions", "Type of the page files.")));
    // Here random is a literal to type and stays as it is, while COUNT is a placeholder and is
    // translated.
    parser.addOption(valueOption("links",
        QStringLiteral("random|") + QCoreApplication::translate("CliOptions", "COUNT"),
        QT_TRANSLATE_NOOP(
            "CliOptions", "A random number of links per link block, or COUNT links.")));
    // For a repeated option value() gives only the last one, so values() is needed to get every
    // keyword.
    parser.addOption(valueOption("keyword", QCoreApplication::translate("CliOptions", "TEXT"),
        QT_TRANSLATE_NOOP(
            "CliOptions", "Add one keyword (repeatable; an empty TEXT is ignored).")));
    // The parser takes the argument after the option as its value even when it starts with a dash,
    // which is why a lone - gets through.
    parser.addOption(valueOption("keywords", QCoreApplication::translate("CliOptions", "FILE"),
        QT_TRANSLATE_NOOP(
            "CliOptions", "Add the lines of FILE as keywords; - reads standard input.")));
    parser.addOption(valueOption("data", QCoreApplication::translate("CliOptions", "FILE"),
        QT_TRANSLATE_NOOP("CliOptions",
            "Take the keywords from the rows of the CSV or TSV file FILE; every other column "
            "NAME fills %%NAME%% with the row's cell. - reads standard input.")));
    parser.addOption(flagOption(
        "load-settings", QT_TRANSLATE_NOOP("CliOptions", "Start from the saved settings.")));
    parser.addOption(flagOption(
        "save-settings", QT_TRANSLATE_NOOP("CliOptions", "Save the settings after the options.")));
    parser.addOption(flagOption("show-settings",
        QT_TRANSLATE_NOOP(
            "CliOptions", "Print the settings and the keyword count; make no pages.")));
    parser.addOption(valueOption("seed", QCoreApplication::translate("CliOptions", "N"),
        QT_TRANSLATE_NOOP(
            "CliOptions", "Seed the random choices: the same inputs give the same pages.")));
    parser.addOption(flagOption("link-all",
        QT_TRANSLATE_NOOP("CliOptions", "Link every page from at least one other page.")));
    parser.addOption(flagOption("spin",
        QT_TRANSLATE_NOOP("CliOptions",
            "Spin text: a group {a|b|c} in templates, articles, content blocks and lines becomes "
            "one of its alternatives, chosen at random.")));
    // The 85 is only help text here. The option carries no default, so the code that reads it
    // supplies the number, and the two have to be changed together.
    parser.addOption(
        valueOption("similarity-limit", QCoreApplication::translate("CliOptions", "PERCENT"),
            QT_TRANSLATE_NOOP("CliOptions",
                "Pages at least PERCENT alike to another page are a --check finding; --report "
                "tells how alike the pages are (1-100, default 85; 0 measures nothing).")));
    parser.addOption(flagOption("keep-unchanged",
        QT_TRANSLATE_NOOP("CliOptions",
            "Leave a page, the index page or the sitemap alone when the file at its name "
            "already holds exactly its bytes.")));
    parser.addOption(valueOption("report", QCoreApplication::translate("CliOptions", "FILE"),
        QT_TRANSLATE_NOOP("CliOptions",
            "Write what the run wrote, its seed and its links to FILE as JSON; - writes it to "
            "standard output.")));
    parser.addOption(flagOption("quiet", QT_TRANSLATE_NOOP("CliOptions", "Show no progress bar.")));
    parser.addOption(flagOption("check",
        QT_TRANSLATE_NOOP("CliOptions",
            "Compose every page in memory and report what the run would get wrong; write "
            "nothing. Exits 0 with no findings, 3 with some.")));
    parser.addOption(valueOption("preview", QCoreApplication::translate("CliOptions", "KEYWORD"),
        QT_TRANSLATE_NOOP("CliOptions",
            "Print the page of KEYWORD, as a run would write it, on standard output; write "
            "nothing.")));
    // Called last so that the publishing options close the help list.
    CliPublish::addOptionsTo(parser);
}

} // namespace zelvaro
