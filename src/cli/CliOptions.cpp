#include "CliOptions.h"

#include "pools/FileAccess.h"
#include "pools/SystemCalls.h"
#include "settings/DataFile.h"
#include "settings/KeywordText.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <unistd.h>

namespace zelvaro {

namespace {

struct FieldOption
{
    const char *name;
    const char *valueName;
    const char *description;
    QString ProjectSettings::*field;
    bool isPath;
};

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

QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

QString translated(const char *text)
{
    return QCoreApplication::translate("CliOptions", text);
}

QCommandLineOption valueOption(const char *name, const QString &valueName, const char *description)
{
    return QCommandLineOption(latin1(name), translated(description), valueName);
}

QCommandLineOption flagOption(const char *name, const char *description)
{
    return QCommandLineOption(latin1(name), translated(description));
}

// The words --page-type takes, in the table's order.
QStringList pageTypeWords()
{
    QStringList words;
    for (const PageKindInfo &info : PageKinds)
        words.append(latin1(info.commandLineWord));
    return words;
}

// "php, html or htm".
QString listedAsChoice(QStringList words)
{
    const QString last = words.takeLast();
    if (words.isEmpty())
        return last;
    return QCoreApplication::translate("CliOptions", "%1 or %2")
        .arg(words.join(QStringLiteral(", ")), last);
}

// Plain decimal digits only: a sign, blanks or a base prefix would make a typo look like a seed.
std::optional<quint64> parseWholeNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const quint64 seed = text.toULongLong(&ok, 10);
    return ok ? std::optional<quint64>(seed) : std::nullopt;
}

// The long options help lists: QCommandLineParser tells its options no other way, and so every
// option added is also offered as a suggestion. Options start in the third column; wrapped
// descriptions start further right.
QStringList longOptionsIn(const QString &help)
{
    static const QRegularExpression option(
        QStringLiteral("^  (?:-[A-Za-z0-9], )?--([A-Za-z0-9][A-Za-z0-9-]*)"),
        QRegularExpression::MultilineOption);
    QStringList names;
    for (const QRegularExpressionMatch &match : option.globalMatch(help))
        names.append(match.captured(1));
    return names;
}

// The edits (insert, delete, replace, swap two neighbours) that make one text the other,
// letter case aside: "tempaltes" is one swap from "templates".
qsizetype editDistance(const QString &typed, const QString &known)
{
    const QString a = typed.toLower();
    const QString b = known.toLower();
    const qsizetype width = b.size() + 1;
    QList<qsizetype> d((a.size() + 1) * width);
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[i * width] = i;
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype cost = a[i - 1] == b[j - 1] ? 0 : 1;
            qsizetype best = std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1,
                d[(i - 1) * width + j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[(i - 2) * width + j - 2] + 1);
            d[i * width + j] = best;
        }
    }
    return d[a.size() * width + b.size()];
}

// "did you mean --templates?" for the known options nearest to typed, or the empty text when
// none is near: at most a third of the typed letters edited, one for the shortest.
QString suggestionFor(const QString &typed, const QStringList &known)
{
    const qsizetype allowed = std::max<qsizetype>(1, typed.size() / 3);
    qsizetype nearest = allowed;
    QStringList names;
    for (const QString &name : known) {
        const qsizetype distance = editDistance(typed, name);
        if (distance > nearest)
            continue;
        if (distance < nearest) {
            nearest = distance;
            names.clear();
        }
        names.append(QStringLiteral("--") + name);
    }
    if (names.isEmpty())
        return {};
    return QCoreApplication::translate("CliOptions", "did you mean %1?").arg(listedAsChoice(names));
}

} // namespace

CliOptions::CliOptions()
{
    m_parser.setApplicationDescription(QCoreApplication::translate("CliOptions",
        "Makes one web page per keyword from templates, articles, content blocks and lines of\n"
        "text. Fields start from the presets beside the program, or from the saved settings with\n"
        "--load-settings; the options below then set them. An empty TEXT empties a field."));
    // Our own help and version options: the stock ones also offer Qt's GUI options, which a
    // QCoreApplication does not have.
    m_parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("CliOptions", "Show this help.")));
    m_parser.addOption(flagOption("version", QT_TRANSLATE_NOOP("CliOptions", "Show the version.")));
    for (const FieldOption &f : FieldOptions)
        m_parser.addOption(valueOption(f.name, translated(f.valueName), f.description));
    m_parser.addOption(valueOption("page-type", pageTypeWords().join(u'|'),
        QT_TRANSLATE_NOOP("CliOptions", "Type of the page files.")));
    m_parser.addOption(valueOption("links",
        QStringLiteral("random|") + QCoreApplication::translate("CliOptions", "COUNT"),
        QT_TRANSLATE_NOOP(
            "CliOptions", "A random number of links per link block, or COUNT links.")));
    m_parser.addOption(valueOption("keyword", QCoreApplication::translate("CliOptions", "TEXT"),
        QT_TRANSLATE_NOOP(
            "CliOptions", "Add one keyword (repeatable; an empty TEXT is ignored).")));
    m_parser.addOption(valueOption("keywords", QCoreApplication::translate("CliOptions", "FILE"),
        QT_TRANSLATE_NOOP(
            "CliOptions", "Add the lines of FILE as keywords; - reads standard input.")));
    m_parser.addOption(valueOption("data", QCoreApplication::translate("CliOptions", "FILE"),
        QT_TRANSLATE_NOOP("CliOptions",
            "Take the keywords from the rows of the CSV or TSV file FILE; every other column "
            "NAME fills %%NAME%% with the row's cell. - reads standard input.")));
    m_parser.addOption(flagOption(
        "load-settings", QT_TRANSLATE_NOOP("CliOptions", "Start from the saved settings.")));
    m_parser.addOption(flagOption(
        "save-settings", QT_TRANSLATE_NOOP("CliOptions", "Save the settings after the options.")));
    m_parser.addOption(flagOption("show-settings",
        QT_TRANSLATE_NOOP(
            "CliOptions", "Print the settings and the keyword count; make no pages.")));
    m_parser.addOption(valueOption("seed", QCoreApplication::translate("CliOptions", "N"),
        QT_TRANSLATE_NOOP(
            "CliOptions", "Seed the random choices: the same inputs give the same pages.")));
    m_parser.addOption(flagOption("link-all",
        QT_TRANSLATE_NOOP("CliOptions", "Link every page from at least one other page.")));
    m_parser.addOption(flagOption("spin",
        QT_TRANSLATE_NOOP("CliOptions",
            "Spin text: a group {a|b|c} in templates, articles, content blocks and lines becomes "
            "one of its alternatives, chosen at random.")));
    m_parser.addOption(
        valueOption("similarity-limit", QCoreApplication::translate("CliOptions", "PERCENT"),
            QT_TRANSLATE_NOOP("CliOptions",
                "Pages at least PERCENT alike to another page are a --check finding; --report "
                "tells how alike the pages are (1-100, default 85; 0 measures nothing).")));
    m_parser.addOption(flagOption("keep-unchanged",
        QT_TRANSLATE_NOOP("CliOptions",
            "Leave a page, the index page or the sitemap alone when the file at its name "
            "already holds exactly its bytes.")));
    m_parser.addOption(valueOption("report", QCoreApplication::translate("CliOptions", "FILE"),
        QT_TRANSLATE_NOOP("CliOptions",
            "Write what the run wrote, its seed and its links to FILE as JSON; - writes it to "
            "standard output.")));
    m_parser.addOption(
        flagOption("quiet", QT_TRANSLATE_NOOP("CliOptions", "Show no progress bar.")));
    m_parser.addOption(flagOption("check",
        QT_TRANSLATE_NOOP("CliOptions",
            "Compose every page in memory and report what the run would get wrong; write "
            "nothing. Exits 0 with no findings, 3 with some.")));
    m_parser.addOption(valueOption("preview", QCoreApplication::translate("CliOptions", "KEYWORD"),
        QT_TRANSLATE_NOOP("CliOptions",
            "Print the page of KEYWORD, as a run would write it, on standard output; write "
            "nothing.")));
    CliPublish::addOptionsTo(m_parser);
}

bool CliOptions::parse(const QStringList &arguments)
{
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        const QStringList unknown = m_parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString suggestion
                = suggestionFor(unknown.constFirst(), longOptionsIn(m_parser.helpText()));
            if (!suggestion.isEmpty())
                m_error += u'\n' + suggestion;
        }
        return false;
    }
    const QStringList stray = m_parser.positionalArguments();
    if (!stray.isEmpty()) {
        m_error = QCoreApplication::translate("CliOptions", "Unexpected argument '%1'.")
                      .arg(stray.first());
        return false;
    }
    if (!takeFlags())
        return false;
    takeFields();
    if (m_parser.isSet(QStringLiteral("links")))
        m_links = m_parser.values(QStringLiteral("links")).constLast();
    if (!takePageType() || !takeSeed() || !takeSimilarityLimit() || !takeDataFile())
        return false;
    return takeKeywordSources();
}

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
        if (file.isEmpty()) {
            m_error = QCoreApplication::translate("CliOptions", "--report needs a file name.");
            return false;
        }
        // "-" is standard output, as for --keywords standard input.
        m_reportFile = file == QLatin1String(RunFiles::StandardOutputName)
            ? file
            : QDir::current().absoluteFilePath(file);
    }
    if (m_parser.isSet(QStringLiteral("preview")))
        m_preview = m_parser.values(QStringLiteral("preview")).constLast();
    if (m_check && m_preview) {
        m_error = QCoreApplication::translate(
            "CliOptions", "--check and --preview cannot be used together.");
        return false;
    }
    if (!m_publish.read(m_parser, &m_error))
        return false;
    if (m_publish.isRequested() && (m_check || m_preview)) {
        m_error = QCoreApplication::translate(
            "CliOptions", "--publish cannot be used with --check or --preview.");
        return false;
    }
    return true;
}

void CliOptions::takeFields()
{
    const QDir current = QDir::current();
    for (const FieldOption &f : FieldOptions) {
        const QString name = latin1(f.name);
        if (!m_parser.isSet(name))
            continue;
        QString value = m_parser.values(name).constLast();
        if (f.isPath && !value.isEmpty())
            value = current.absoluteFilePath(value);
        m_fields.append({f.field, value});
    }
}

bool CliOptions::takePageType()
{
    if (m_parser.isSet(QStringLiteral("page-type"))) {
        const QString typed = m_parser.values(QStringLiteral("page-type")).constLast();
        const QString word = typed.toLower();
        for (const PageKindInfo &info : PageKinds) {
            if (word == latin1(info.commandLineWord))
                m_pageType = info.kind;
        }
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

bool CliOptions::takeDataFile()
{
    if (m_parser.isSet(QStringLiteral("data"))) {
        m_dataFile = m_parser.values(QStringLiteral("data")).constLast();
        if (m_dataFile.isEmpty()) {
            m_error = QCoreApplication::translate("CliOptions", "--data needs a file name.");
            return false;
        }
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
    if (m_similarityLimit)
        settings.similarityLimit = *m_similarityLimit;
    if (m_keepUnchanged)
        settings.keepUnchanged = true;
    if (m_publish.isRequested())
        settings.publishTarget = m_publish.targetAddress();
    if (m_links) {
        if (*m_links == u"random") {
            settings.linkMode = LinkMode::Random;
        } else {
            // Kept as typed: validation judges it, as it judges the window's field.
            settings.linkMode = LinkMode::Specific;
            settings.linkCount = *m_links;
        }
    }

    if (refused)
        *refused = false;
    if (!m_dataFile.isEmpty())
        return readData(settings, refused);
    for (const KeywordSource &source : m_keywordSources) {
        if (!source.isFile) {
            if (!source.text.isEmpty())
                settings.keywords.append(source.text);
            continue;
        }
        const bool standardInput = source.text == u"-";
        const QString name = standardInput
            ? QCoreApplication::translate("CliOptions", "standard input")
            : u'"' + source.text + u'"';
        try {
            const KeywordBytes read = standardInput ? readKeywordStream(STDIN_FILENO, source.text)
                                                    : readKeywordFile(source.text);
            const QString refusal = keywordBytesRefusal(read, name);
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
    return {};
}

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
        m_data = std::move(read.table);
        settings.keywords.append(m_data.keywords());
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
        return QCoreApplication::translate(
            "CliOptions", "There is not enough memory to read the data from %1.")
            .arg(standardInput ? QCoreApplication::translate("CliOptions", "standard input")
                               : u'"' + m_dataFile + u'"');
    }
    return {};
}

} // namespace zelvaro
