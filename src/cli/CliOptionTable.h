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

// The field options, in the order help lists them.
std::span<const FieldOption> fieldOptions();

// The words --page-type takes, in the table's order.
QStringList pageTypeWords();

// Adds every option of zelvaro-cli to parser, in the order help lists them.
void addCliOptions(QCommandLineParser &parser);

} // namespace zelvaro
