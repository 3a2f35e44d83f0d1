#pragma once

#include "CliPublish.h"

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
    // Whether --keyword or --keywords was given at all: that is what asks for pages.
    bool keywordsGiven() const { return !m_keywordSources.isEmpty(); }
    const std::optional<quint64> &seed() const { return m_seed; }
    // --report FILE, made absolute; empty when not given.
    const QString &reportFile() const { return m_reportFile; }
    // --publish and the options that go with it.
    const CliPublish &publishing() const { return m_publish; }

    // Puts the field options on top of settings, then appends the keywords in command-line
    // order. Answers the empty text, or why a keyword file could not be read; *refused tells a
    // file that was read but refused (too long, not UTF-8) from one that could not be read.
    QString applyTo(ProjectSettings &settings, bool *refused = nullptr) const;

private:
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
    QString m_reportFile;
    std::optional<QString> m_preview;
    std::optional<quint64> m_seed;
    QList<FieldValue> m_fields;
    std::optional<PageKind> m_pageType;
    std::optional<QString> m_links;
    QList<KeywordSource> m_keywordSources;
    CliPublish m_publish;
};

} // namespace zelvaro
