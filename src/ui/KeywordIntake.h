#pragma once

#include "settings/DataTable.h"
#include "settings/ProjectSettings.h"

#include <QString>
#include <QStringList>

namespace zelvaro::ui {

// Keywords as they come into the list, from a paste, a file or a drop.
struct KeywordIntake
{
    // The keywords to add, in line order, as typed.
    QStringList accepted;
    // One line per keyword left out: where it was and why a run would refuse it.
    QStringList refused;
};

// Whether a line holds nothing but blanks: it is skipped, not made a keyword.
bool isBlankKeywordLine(const QString &line);

// Sorts lines (one keyword each, numbered from 1) for the list: blank lines are skipped; a
// keyword whose page a run of kind would refuse is left out and named with its line, "line 3:"
// or, with a source, "notes.txt, line 3:". Blanks around a keyword stay as typed.
KeywordIntake takeKeywords(const QStringList &lines, PageKind kind, const QString &source = {});

// Sorts the rows of a data file as takeKeywords sorts lines, each named by the line it starts
// on: rows whose keyword is blank or refused are removed from table.
KeywordIntake takeDataRows(DataTable &table, PageKind kind, const QString &source = {});

// The warning for what intake left out; the empty text when nothing was.
QString intakeWarning(const KeywordIntake &intake);

} // namespace zelvaro::ui
