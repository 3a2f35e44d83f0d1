#pragma once

#include <QString>
#include <QStringList>

namespace zelvaro {

enum class PageKind { Php, Html, Htm };
enum class LinkMode { Random, Specific };

// Every input of a run, one field per input of the main window, named after the saved
// settings keys. A text field counts as set when it is not the empty text.
struct ProjectSettings
{
    QString TemplateFolder;
    QString TextFiles;
    QString RandomFolder;
    QString RandomText;
    QString IndexTemplate;
    QString SaveFolder;
    QString Header;
    QString GoogleCode;
    PageKind PageType = PageKind::Php;
    LinkMode LinkType = LinkMode::Random;
    QString LinkCount = QStringLiteral("0");
    QStringList Keywords;

    // The five ad snippets; see DefaultSnippets().
    QString GoogleLinks;
    QString Banner;
    QString LeaderBoard;
    QString LargerRectangle;
    QString Skyscraper;
};

// ".php", ".html" or ".htm".
QString PageExtension(PageKind type);

// The most entries the keyword list holds.
inline constexpr int MaxKeywords = 32767;

} // namespace zelvaro
