#pragma once

#include "settings/DataTable.h"

#include <QString>
#include <QStringList>

namespace zelvaro {

enum class PageKind { Php, Html, Htm };
enum class LinkMode { Random, Specific };

// One page kind as every part of the program names it: the code the settings store keeps, the
// file extension, the word the command line takes and the window's caption.
struct PageKindInfo
{
    PageKind kind;
    const char *storeCode;
    const char *extension;
    const char *commandLineWord;
    const char *caption;
};

// Every page kind, in the order of the window's options.
inline constexpr PageKindInfo PageKinds[] = {
    {PageKind::Php, "1", ".php", "php", "PHP"},
    {PageKind::Html, "2", ".html", "html", "HTML"},
    {PageKind::Htm, "3", ".htm", "htm", "HTM"},
};

// The table row of a page kind.
const PageKindInfo &pageKindInfo(PageKind kind);

// ".php", ".html" or ".htm".
QString pageExtension(PageKind kind);

// The five ad snippets, each with "google_id" where the publisher ID goes.
struct AdSnippets
{
    QString linkUnit;
    QString banner;
    QString leaderboard;
    QString largeRectangle;
    QString skyscraper;
};

// The similarity limit a store without one, or with an odd value, loads as.
inline constexpr int DefaultSimilarityLimit = 85;

// Every input of a run, one field per input of the main window. A text field counts as set when
// it is not the empty text.
struct ProjectSettings
{
    QString templateFolder;
    QString contentBlockFolder;
    QString articleFolder;
    QString linesFile;
    QString indexTemplate;
    QString saveFolder;
    QString headerImage; // the header image's file name, put into pages as typed
    QString publisherId;
    PageKind pageKind = PageKind::Php;
    LinkMode linkMode = LinkMode::Random;
    QString linkCount = QStringLiteral("0"); // as typed; used with LinkMode::Specific
    QStringList keywords;
    // The keywords' rows of a data file, row i for keywords[i], or an empty table for a plain
    // keyword list. Its other columns fill placeholders; it is never saved (the list is not).
    DataTable data;
    AdSnippets adSnippets; // see defaultAdSnippets()
    QString siteAddress; // where the pages will be served; empty writes no sitemap.xml
    bool linkAll = false; // every keyword page linked from at least one other
    bool spin = false; // spun text "{a|b}" in the sources is replaced by one alternative
    // The percentage at which a page counts as too alike to another; 0 measures nothing.
    int similarityLimit = DefaultSimilarityLimit;
    bool keepUnchanged = false; // a file already holding a page's exact bytes is not rewritten
    // Where the pages were last published, as PublishTarget::address() gives it: never a password.
    QString publishTarget;
};

// The files of a run that its settings do not name, which the command line has and the window
// does not: those the keywords were read from, and the report written after the run.
struct RunFiles
{
    QStringList keywordFiles; // keyword and data files (standard input left out)
    QString reportFile; // empty for none; StandardOutputName for standard output
    static constexpr const char *StandardOutputName = "-";
    bool reportsToFile() const
    {
        return !reportFile.isEmpty() && reportFile != QLatin1String(StandardOutputName);
    }
};

// The most entries the keyword list holds.
inline constexpr int MaxKeywords = 32767;

} // namespace zelvaro
