#pragma once

#include "CliPublish.h"
#include "settings/DataTable.h"

#include "settings/ProjectSettings.h"

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvaro {

// The command line of zelvaro-cli: which fields to set, which keywords to add, and what to do.
class CliOptions
{
public:
    CliOptions();

    // Reads the arguments (the program's path first). False on a usage error; see error().
    // Relative paths are made absolute against the current folder here, so that saved settings
    // name the same folders wherever the program runs next.
    bool parse(const QStringList &arguments);
    const QString &error() const { return m_error; }
    QString helpText() const { return m_parser.helpText(); }

    bool isHelpRequested() const { return m_helpRequested; }
    bool isVersionRequested() const { return m_versionRequested; }
    bool loadsSettings() const { return m_loadSettings; }
    bool savesSettings() const { return m_saveSettings; }
    bool showsSettings() const { return m_showSettings; }
    bool isQuiet() const { return m_quiet; }
    // --check: report instead of writing.
    bool checks() const { return m_check; }
    // --preview KEYWORD: the keyword whose page to print instead of writing.
    const std::optional<QString> &previewKeyword() const { return m_preview; }
    // Whether --keyword, --keywords or --data was given at all: that is what asks for pages.
    bool keywordsGiven() const { return !m_keywordSources.isEmpty() || !m_dataFile.isEmpty(); }
    // The option the keywords came from, for messages: --data, --keyword when every keyword was
    // typed, else --keywords.
    QString keywordOption() const;
    // The rows of --data once applyTo() has read them; empty without --data.
    const DataTable &data() const { return m_data; }
    const std::optional<quint64> &seed() const { return m_seed; }
    // --report FILE, made absolute ("-" as it is); empty when not given.
    const QString &reportFile() const { return m_reportFile; }
    // --publish and the options that go with it.
    const CliPublish &publishing() const { return m_publish; }
    // The keyword and data files named and the report, for the run's checks.
    RunFiles runFiles() const;

    // Puts the field options on top of settings, then appends the keywords in command-line
    // order, or those of the data file. Answers the empty text, or why a keyword or data file
    // could not be used; *refused tells a file that is missing, cannot be read or was refused
    // (too long, not UTF-8, not a table) from a lack of memory.
    QString applyTo(ProjectSettings &settings, bool *refused = nullptr);

private:
    // The parts of parse, in its order; false after setting the error.
    bool takeFlags();
    void takeFields();
    bool takePageType();
    bool takeSeed();
    bool takeSimilarityLimit();
    bool takeDataFile();
    bool takeKeywordSources();

    struct FieldValue
    {
        QString ProjectSettings::*field;
        QString value;
    };
    struct KeywordSource
    {
        bool isFile;
        QString text;
    };

    // Appends the typed keywords and the lines of the keyword files, in command-line order; as
    // applyTo().
    QString readKeywordSources(ProjectSettings &settings, bool *refused);
    // Reads --data into m_data and its keywords into settings; as applyTo().
    QString readData(ProjectSettings &settings, bool *refused);

    QCommandLineParser m_parser;
    QString m_error;
    bool m_helpRequested = false;
    bool m_versionRequested = false;
    bool m_loadSettings = false;
    bool m_saveSettings = false;
    bool m_showSettings = false;
    bool m_quiet = false;
    bool m_check = false;
    bool m_linkAll = false;
    bool m_spin = false;
    std::optional<int> m_similarityLimit;
    bool m_keepUnchanged = false;
    QString m_reportFile;
    std::optional<QString> m_preview;
    std::optional<quint64> m_seed;
    QList<FieldValue> m_fields;
    std::optional<PageKind> m_pageType;
    std::optional<QString> m_links;
    QList<KeywordSource> m_keywordSources;
    QString m_dataFile;
    DataTable m_data;
    CliPublish m_publish;
};

} // namespace zelvaro
