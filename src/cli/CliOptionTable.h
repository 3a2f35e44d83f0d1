#pragma once

#include "settings/ProjectSettings.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <span>

namespace zelvaro {

// An option that sets one text field of the settings.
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

// The field options, in the order help lists them.
std::span<const FieldOption> fieldOptions();

// The words --page-type takes, in the table's order.
QStringList pageTypeWords();

// Adds every option of zelvaro-cli to parser, in the order help lists them.
void addCliOptions(QCommandLineParser &parser);

} // namespace zelvaro
