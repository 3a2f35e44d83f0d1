/*
 * Turns a list of arguments into checked option values and later lays them over a ProjectSettings.
 * parse() lets the Qt parser split the arguments, then runs the take steps, which fill the members
 * and stop at the first usage error with its text in m_error. The files named by --keywords and
 * --data are not opened at that stage: applyTo() reads them, so it must follow a successful
 * parse() and may wait on standard input. Single settings are overwritten there, while keywords
 * are appended to those already present. The lists grow without being cleared, so one object
 * serves one command line.
 */
#include "CliOptions.h"

#include "CliOptionTable.h"
#include "OptionSuggestion.h"
#include "platform/FileAccess.h"
#include "platform/SystemCalls.h"
#include "settings/DataFile.h"
#include "settings/KeywordText.h"

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <unistd.h>

namespace zelvaro {

namespace {

// Option tables hold plain char text while the parser and the comparisons here work on QString.
// Each char becomes one character, so the table words must stay within Latin-1.
QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

// Plain decimal digits only: a sign, blanks or a base prefix would make a typo look like a seed.
std::optional<quint64> parseWholeNumber(const QString &text)
{
    // An empty value, as --seed= gives, has no character for the loop to object to, so it is
    // turned away first.
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // Digits alone can still be too large: 18446744073709551615 converts, one more clears ok and
    // gives no number. Leading zeros pass, so 007 is 7.
    bool ok = false;
    const quint64 seed = text.toULongLong(&ok, 10);
    return ok ? std::optional<quint64>(seed) : std::nullopt;
}

} // namespace

// The parser is set up at construction because helpText() reads it as well as parse().
CliOptions::CliOptions()
{
    addCliOptions(m_parser);
}

// The order of the steps matters: takeFlags() reads the publishing options that
// takeKeywordSources() asks about at the end.
bool CliOptions::parse(const QStringList &arguments)
{
    // QCommandLineParser::parse() only reports a failure, where process() would print and exit by
    // itself. The caller thus keeps control of the message and the exit code.
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        // Only the first unknown name gets a suggestion, with the long options found in the help
        // text as candidates. Other errors, such as a missing value, leave this list empty and the
        // parser's text stands alone.
        const QStringList unknown = m_parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString suggestion
                = suggestionFor(unknown.constFirst(), longOptionsIn(m_parser.helpText()));
            if (!suggestion.isEmpty())
                m_error += u'\n' + suggestion;
        }
        return false;
    }
    // No free-standing words are accepted, which catches forgotten quotes: in --keyword red shoes
    // the value is "red" and "shoes" is left over.
    const QStringList stray = m_parser.positionalArguments();
    if (!stray.isEmpty()) {
        m_error = QCoreApplication::translate("CliOptions", "Unexpected argument '%1'.")
                      .arg(stray.first());
        return false;
    }
    if (!takeFlags())
        return false;
    takeFields();
    // Here and in the steps below a repeated option counts by its last value: --links 3 --links
    // random leaves "random". isSet() has to be asked first, since constLast() must not be called
    // on an empty list.
    if (m_parser.isSet(QStringLiteral("links")))
        m_links = m_parser.values(QStringLiteral("links")).constLast();
    if (!takePageType() || !takeSeed() || !takeSimilarityLimit() || !takeDataFile())
        return false;
    return takeKeywordSources();
}

// Copies the switches first and then turns away combinations that contradict each other. Each
// conflict test needs both of its sides stored, so it has to stay below the lines that read them.
bool CliOptions::takeFlags()
{
    m_helpRequested = m_parser.isSet(QStringLiteral("help"));
    m_versionRequested = m_parser.isSet(QStringLiteral("version"));
    m_loadSettings = m_parser.isSet(QStringLiteral("load-settings"));
    m_saveSettings = m_parser.isSet(QStringLiteral("save-settings"));
    m_showSettings = m_parser.isSet(QStringLiteral("show-settings"));
    m_quiet = m_parser.isSet(QStringLiteral("quiet"));
    m_check = m_parser.isSet(QStringLiteral("check"));
    m_linkAll = m_parser.isSet(QStringLiteral("link-all"));
    m_spin = m_parser.isSet(QStringLiteral("spin"));
    m_keepUnchanged = m_parser.isSet(QStringLiteral("keep-unchanged"));
    if (m_parser.isSet(QStringLiteral("report"))) {
        const QString file = m_parser.values(QStringLiteral("report")).constLast();
        // An empty m_reportFile means that no report was asked for, so --report= would otherwise
        // be ignored without a word.
        if (file.isEmpty()) {
            m_error = QCoreApplication::translate("CliOptions", "--report needs a file name.");
            return false;
        }
        // "-" is standard output, as for --keywords standard input.
        m_reportFile = file == QLatin1String(RunFiles::StandardOutputName)
            ? file
            : QDir::current().absoluteFilePath(file);
    }
    // Being an optional, m_preview tells an empty keyword from an absent option: --preview ""
    // still counts as given in the conflict tests below. The keyword itself is not judged here.
    if (m_parser.isSet(QStringLiteral("preview")))
        m_preview = m_parser.values(QStringLiteral("preview")).constLast();
    if (m_check && m_preview) {
        m_error = QCoreApplication::translate(
            "CliOptions", "--check and --preview cannot be used together.");
        return false;
    }
    // Neither writes a report: a preview's output is the page, the settings' are the settings.
    if (!m_reportFile.isEmpty() && (m_preview || m_showSettings)) {
        m_error = QCoreApplication::translate(
            "CliOptions", "--report cannot be used with --preview or --show-settings.");
        return false;
    }
    // CliPublish reads its own options and reports through the same m_error. It has to run before
    // the next test, which asks whether publishing was requested.
    if (!m_publish.read(m_parser, &m_error))
        return false;
    if (m_publish.isRequested() && (m_check || m_preview)) {
        m_error = QCoreApplication::translate(
            "CliOptions", "--publish cannot be used with --check or --preview.");
        return false;
    }
    return true;
}

// Walks the option table, so another text field needs no change here. The values wait in m_fields
// beside their member pointers until applyTo() writes them.
void CliOptions::takeFields()
{
    const QDir current = QDir::current();
    for (const FieldOption &f : fieldOptions()) {
        const QString name = latin1(f.name);
        if (!m_parser.isSet(name))
            continue;
        QString value = m_parser.values(name).constLast();
        // An empty path stays empty, so that the option can clear a folder set earlier.
        // absoluteFilePath() would turn it into the current folder.
        if (f.isPath && !value.isEmpty())
            value = current.absoluteFilePath(value);
        m_fields.append({f.field, value});
    }
}

// Only the typed word is lowered, so the words in PageKinds match only if they are lower case
// themselves. The error message quotes the word as it was typed.
bool CliOptions::takePageType()
{
    if (m_parser.isSet(QStringLiteral("page-type"))) {
        const QString typed = m_parser.values(QStringLiteral("page-type")).constLast();
        const QString word = typed.toLower();
        for (const PageKindInfo &info : PageKinds) {
            if (word == latin1(info.commandLineWord))
                m_pageType = info.kind;
        }
        // Still unset after the whole table means that no word matched.
        if (!m_pageType) {
            m_error = QCoreApplication::translate("CliOptions", "Unknown page type '%1': use %2.")
                          .arg(typed, listedAsChoice(pageTypeWords()));
            return false;
        }
    }
    return true;
}

bool CliOptions::takeSeed()
{
    if (m_parser.isSet(QStringLiteral("seed"))) {
        const QString typed = m_parser.values(QStringLiteral("seed")).constLast();
        // The result is tested for presence and not for its value, because 0 is a valid seed.
        m_seed = parseWholeNumber(typed);
        if (!m_seed) {
            m_error = QCoreApplication::translate(
                "CliOptions", "Invalid seed '%1': use a whole number from 0 to %2.")
                          .arg(typed, QString::number(std::numeric_limits<quint64>::max()));
            return false;
        }
    }
    return true;
}

bool CliOptions::takeSimilarityLimit()
{
    if (m_parser.isSet(QStringLiteral("similarity-limit"))) {
        const QString typed = m_parser.values(QStringLiteral("similarity-limit")).constLast();
        const std::optional<quint64> limit = parseWholeNumber(typed);
        // The bound is tested while the value is still 64 bits wide. Narrowed first, 4294967296
        // would become 0 and pass as a request to measure nothing.
        if (!limit || *limit > 100) {
            m_error = QCoreApplication::translate("CliOptions",
                "Invalid similarity limit '%1': use a whole number from 1 to 100, or 0 to "
                "measure nothing.")
                          .arg(typed);
            return false;
        }
        m_similarityLimit = int(*limit);
    }
    return true;
}

// The name stays as typed, since messages quote it and "-" must remain recognisable as standard
// input.
bool CliOptions::takeDataFile()
{
    if (m_parser.isSet(QStringLiteral("data"))) {
        m_dataFile = m_parser.values(QStringLiteral("data")).constLast();
        if (m_dataFile.isEmpty()) {
            m_error = QCoreApplication::translate("CliOptions", "--data needs a file name.");
            return false;
        }
        // The parser is asked directly because m_keywordSources is filled only in the next step.
        if (m_parser.isSet(QStringLiteral("keyword"))
            || m_parser.isSet(QStringLiteral("keywords"))) {
            m_error = QCoreApplication::translate(
                "CliOptions", "--data cannot be used together with --keyword or --keywords.");
            return false;
        }
    }
    return true;
}

bool CliOptions::takeKeywordSources()
{
    // optionNames() lists every occurrence in command-line order, which values() alone loses
    // between --keyword and --keywords.
    const QString keyword = QStringLiteral("keyword");
    const QString keywords = QStringLiteral("keywords");
    const QStringList texts = m_parser.values(keyword);
    const QStringList files = m_parser.values(keywords);
    // values() keeps the order within one option, so one index per list is enough to merge them:
    // --keyword a --keywords f --keyword b yields the sources a, f, b.
    qsizetype nextText = 0;
    qsizetype nextFile = 0;
    for (const QString &name : m_parser.optionNames()) {
        if (name == keyword)
            m_keywordSources.append({false, texts.at(nextText++)});
        else if (name == keywords)
            m_keywordSources.append({true, files.at(nextFile++)});
    }
    if (m_publish.isOnly() && !m_keywordSources.isEmpty()) {
        m_error = QCoreApplication::translate(
            "CliOptions", "--publish-only makes no pages: leave out --keyword and --keywords.");
        return false;
    }
    return true;
}

// One file is enough to decide: --keyword a --keywords f answers --keywords. Without any source it
// is --keywords too, so a message about missing keywords has an option to name.
QString CliOptions::keywordOption() const
{
    if (!m_dataFile.isEmpty())
        return QStringLiteral("--data");
    for (const KeywordSource &source : m_keywordSources) {
        if (source.isFile)
            return QStringLiteral("--keywords");
    }
    return m_keywordSources.isEmpty() ? QStringLiteral("--keywords") : QStringLiteral("--keyword");
}

// An option that was not given leaves its setting alone. The switches can therefore only turn
// something on: a linkAll that is already true stays true without --link-all.
QString CliOptions::applyTo(ProjectSettings &settings, bool *refused)
{
    for (const FieldValue &f : m_fields)
        settings.*(f.field) = f.value;
    if (m_pageType)
        settings.pageKind = *m_pageType;
    if (m_linkAll)
        settings.linkAll = true;
    if (m_spin)
        settings.spin = true;
    // Tests presence, so an explicit 0 replaces a limit set earlier.
    if (m_similarityLimit)
        settings.similarityLimit = *m_similarityLimit;
    if (m_keepUnchanged)
        settings.keepUnchanged = true;
    if (m_publish.isRequested())
        settings.publishTarget = m_publish.targetAddress();
    if (m_links) {
        // Only the exact word "random" picks the random mode, and linkCount then keeps its earlier
        // value.
        if (*m_links == u"random") {
            settings.linkMode = LinkMode::Random;
        } else {
            // Kept as typed: validation judges it, as it judges the window's field.
            settings.linkMode = LinkMode::Specific;
            settings.linkCount = *m_links;
        }
    }

    // Cleared before any reading, so that a text answered with *refused still false means a lack
    // of memory.
    if (refused)
        *refused = false;
    // takeDataFile() has ruled out typed keywords and keyword files beside --data, so one of the
    // two readers is enough.
    if (!m_dataFile.isEmpty())
        return readData(settings, refused);
    return readKeywordSources(settings, refused);
}

// Stops at the first source that cannot be used. Keywords appended before it stay in settings, so
// a caller that gets a text back must not go on with them.
QString CliOptions::readKeywordSources(ProjectSettings &settings, bool *refused)
{
    for (const KeywordSource &source : m_keywordSources) {
        if (!source.isFile) {
            // An empty typed keyword is dropped here, though keywordsGiven() still counts it as a
            // request for pages.
            if (!source.text.isEmpty())
                settings.keywords.append(source.text);
            continue;
        }
        // Only sources from --keywords get this far, so --keyword - means the keyword "-" itself.
        const bool standardInput = source.text == u"-";
        const QString name = standardInput
            ? QCoreApplication::translate("CliOptions", "standard input")
            : u'"' + source.text + u'"';
        try {
            const KeywordBytes read = standardInput ? readKeywordStream(STDIN_FILENO, source.text)
                                                    : readKeywordFile(source.text);
            // The bytes are judged as a whole before they are split, so a refused file adds none
            // of its lines.
            QString refusal = keywordBytesRefusal(read, name);
            if (!refusal.isEmpty()) {
                if (refused)
                    *refused = true;
                return refusal;
            }
            settings.keywords.append(splitKeywordBytes(read.bytes));
        } catch (const FileSystemError &error) {
            // Input the run cannot use, as a missing templates folder is.
            if (refused)
                *refused = true;
            if (standardInput)
                return QCoreApplication::translate(
                    "CliOptions", "Cannot read the keywords from standard input: %1.")
                    .arg(error.reason());
            return QCoreApplication::translate(
                "CliOptions", "Cannot read the keyword file \"%1\": %2.")
                .arg(source.text, error.reason());
        } catch (const std::bad_alloc &) {
            return QCoreApplication::translate(
                "CliOptions", "There is not enough memory to read the keywords from %1.")
                .arg(name);
        }
    }
    // The list grew as it was read; tens of thousands of keywords stay for the whole run.
    settings.keywords.squeeze();
    return {};
}

// Standard input is left out of the list because "-" names no file there. reportFile may still be
// "-", which users of the result compare with StandardOutputName.
RunFiles CliOptions::runFiles() const
{
    RunFiles files;
    for (const KeywordSource &source : m_keywordSources) {
        if (source.isFile && source.text != u"-")
            files.keywordFiles.append(source.text);
    }
    if (!m_dataFile.isEmpty() && m_dataFile != u"-")
        files.keywordFiles.append(m_dataFile);
    files.reportFile = m_reportFile;
    return files;
}

QString CliOptions::readData(ProjectSettings &settings, bool *refused)
{
    const bool standardInput = m_dataFile == u"-";
    try {
        DataReading read = standardInput
            ? readDataStream(STDIN_FILENO, m_dataFile, standardInputSubject(), false)
            : readDataFile(m_dataFile);
        if (!read.refusal.isEmpty()) {
            if (refused)
                *refused = true;
            return read.refusal;
        }
        // m_data is replaced only after the table was accepted, so data() stays empty after a
        // refusal.
        m_data = std::move(read.table);
        settings.keywords.append(m_data.keywords());
        // The run gets the table through settings, while m_data goes on answering data().
        settings.data = m_data;
    } catch (const FileSystemError &error) {
        if (refused)
            *refused = true;
        if (standardInput)
            return QCoreApplication::translate(
                "CliOptions", "Cannot read the data from standard input: %1.")
                .arg(error.reason());
        return QCoreApplication::translate("CliOptions", "Cannot read the data file \"%1\": %2.")
            .arg(m_dataFile, error.reason());
    } catch (const std::bad_alloc &) {
        // *refused is left false, which exec() turns into ExitFileSystem instead of ExitRefused.
        return QCoreApplication::translate(
            "CliOptions", "There is not enough memory to read the data from %1.")
            .arg(standardInput ? QCoreApplication::translate("CliOptions", "standard input")
                               : u'"' + m_dataFile + u'"');
    }
    return {};
}

} // namespace zelvaro
