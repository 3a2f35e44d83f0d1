#include "CliOptions.h"

#include "pools/FileAccess.h"
#include "settings/KeywordText.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <limits>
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

const FieldOption FieldOptions[] = {
    {"templates", "DIR", "Folder of page templates.", &ProjectSettings::templateFolder, true},
    {"content-blocks", "DIR", "Folder of random content blocks.",
        &ProjectSettings::contentBlockFolder, true},
    {"articles", "DIR", "Folder of articles.", &ProjectSettings::articleFolder, true},
    {"lines", "FILE", "Text file of random lines.", &ProjectSettings::linesFile, true},
    {"index-template", "FILE", "Template of the index page.", &ProjectSettings::indexTemplate,
        true},
    {"save-folder", "DIR", "Folder the pages are written to.", &ProjectSettings::saveFolder, true},
    {"header", "TEXT", "File name of the header image.", &ProjectSettings::headerImage, false},
    {"publisher-id", "TEXT", "Advertising publisher ID.", &ProjectSettings::publisherId, false},
};

QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

QCommandLineOption valueOption(const char *name, const char *valueName, const char *description)
{
    return QCommandLineOption(latin1(name), latin1(description), latin1(valueName));
}

QCommandLineOption flagOption(const char *name, const char *description)
{
    return QCommandLineOption(latin1(name), latin1(description));
}

// Plain decimal digits only: a sign, blanks or a base prefix would make a typo look like a seed.
std::optional<quint64> parseSeed(const QString &text)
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

QByteArray readStandardInput()
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileSystemError(
                QStringLiteral("-"), QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

} // namespace

CliOptions::CliOptions()
{
    m_parser.setApplicationDescription(QStringLiteral(
        "Makes one web page per keyword from templates, articles, content blocks and lines of\n"
        "text. Fields start from the presets beside the program, or from the saved settings with\n"
        "--load-settings; the options below then set them. An empty TEXT empties a field."));
    // Our own help and version options: the stock ones also offer Qt's GUI options, which a
    // QCoreApplication does not have.
    m_parser.addOption(QCommandLineOption(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")));
    m_parser.addOption(flagOption("version", "Show the version."));
    for (const FieldOption &f : FieldOptions)
        m_parser.addOption(valueOption(f.name, f.valueName, f.description));
    m_parser.addOption(valueOption("page-type", "php|html|htm", "Type of the page files."));
    m_parser.addOption(valueOption(
        "links", "random|COUNT", "A random number of links per link block, or COUNT links."));
    m_parser.addOption(
        valueOption("keyword", "TEXT", "Add one keyword (repeatable; an empty TEXT is ignored)."));
    m_parser.addOption(valueOption(
        "keywords", "FILE", "Add the lines of FILE as keywords; - reads standard input."));
    m_parser.addOption(flagOption("load-settings", "Start from the saved settings."));
    m_parser.addOption(flagOption("save-settings", "Save the settings after the options."));
    m_parser.addOption(
        flagOption("show-settings", "Print the settings and the keyword count; make no pages."));
    m_parser.addOption(
        valueOption("seed", "N", "Seed the random choices: the same inputs give the same pages."));
    m_parser.addOption(flagOption("quiet", "Show no progress bar."));
}

bool CliOptions::parse(const QStringList &arguments)
{
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        return false;
    }
    const QStringList stray = m_parser.positionalArguments();
    if (!stray.isEmpty()) {
        m_error = QStringLiteral("Unexpected argument '%1'.").arg(stray.first());
        return false;
    }

    m_helpRequested = m_parser.isSet(QStringLiteral("help"));
    m_versionRequested = m_parser.isSet(QStringLiteral("version"));
    m_loadSettings = m_parser.isSet(QStringLiteral("load-settings"));
    m_saveSettings = m_parser.isSet(QStringLiteral("save-settings"));
    m_showSettings = m_parser.isSet(QStringLiteral("show-settings"));
    m_quiet = m_parser.isSet(QStringLiteral("quiet"));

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

    if (m_parser.isSet(QStringLiteral("page-type"))) {
        const QString typed = m_parser.values(QStringLiteral("page-type")).constLast();
        const QString word = typed.toLower();
        if (word == u"php")
            m_pageType = PageKind::Php;
        else if (word == u"html")
            m_pageType = PageKind::Html;
        else if (word == u"htm")
            m_pageType = PageKind::Htm;
        else {
            m_error = QStringLiteral("Unknown page type '%1': use php, html or htm.").arg(typed);
            return false;
        }
    }

    if (m_parser.isSet(QStringLiteral("links")))
        m_links = m_parser.values(QStringLiteral("links")).constLast();

    if (m_parser.isSet(QStringLiteral("seed"))) {
        const QString typed = m_parser.values(QStringLiteral("seed")).constLast();
        m_seed = parseSeed(typed);
        if (!m_seed) {
            m_error = QStringLiteral("Invalid seed '%1': use a whole number from 0 to %2.")
                          .arg(typed, QString::number(std::numeric_limits<quint64>::max()));
            return false;
        }
    }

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
    return true;
}

QString CliOptions::applyTo(ProjectSettings &settings) const
{
    for (const FieldValue &f : m_fields)
        settings.*(f.field) = f.value;
    if (m_pageType)
        settings.pageKind = *m_pageType;
    if (m_links) {
        if (*m_links == u"random") {
            settings.linkMode = LinkMode::Random;
        } else {
            // Kept as typed: validation judges it, as it judges the window's field.
            settings.linkMode = LinkMode::Specific;
            settings.linkCount = *m_links;
        }
    }

    for (const KeywordSource &source : m_keywordSources) {
        if (!source.isFile) {
            if (!source.text.isEmpty())
                settings.keywords.append(source.text);
            continue;
        }
        try {
            const QByteArray bytes
                = source.text == u"-" ? readStandardInput() : FileAccess::readAll(source.text);
            settings.keywords.append(splitKeywordBytes(bytes));
        } catch (const FileSystemError &error) {
            if (source.text == u"-")
                return QStringLiteral("Cannot read the keywords from standard input: %1.")
                    .arg(error.reason());
            return QStringLiteral("Cannot read the keyword file \"%1\": %2.")
                .arg(source.text, error.reason());
        }
    }
    return {};
}

} // namespace zelvaro
