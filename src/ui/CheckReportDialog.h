#pragma once

#include "engine/check/RunCheck.h"

#include <QDialog>

class QLabel;
class QTreeWidget;

namespace zelvaro::ui {

class SimilarityChart;

// What "C&heck" found: the findings grouped by kind, each group with its count, a chart of how
// alike the pages are (when measured), and the line that sums them up. Shown without blocking the
// window.
class CheckReportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CheckReportDialog(QWidget *parent = nullptr);

    void showOutcome(const CheckOutcome &outcome);

    // The groups as shown, "caption (count)", and the summary line; for tests and screen readers.
    QStringList groupCaptions() const;
    QString summaryText() const;

private:
    static QString captionOf(CheckFinding::Kind kind);

    QTreeWidget *m_findings;
    SimilarityChart *m_similarity;
    QLabel *m_summary;
};

} // namespace zelvaro::ui
