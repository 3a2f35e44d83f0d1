/*
 * Turns the result of a check into a tree of findings, a chart and a closing line. The constructor
 * builds the widgets once, with the chart hidden; each showOutcome() then replaces what they show,
 * so one dialog can serve check after check. The dialog keeps no copy of the outcome in its own
 * members, so groupCaptions() and summaryText() read back the widgets themselves.
 */
#include "ui/CheckReportDialog.h"

#include "ui/Dialogs.h"
#include "ui/SimilarityChart.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zelvaro::ui {

CheckReportDialog::CheckReportDialog(QWidget *parent)
    : QDialog(parent)
    , m_findings(new QTreeWidget(this))
    , m_similarity(new SimilarityChart(this))
    , m_summary(new QLabel(this))
{
    setObjectName(QStringLiteral("checkReportDialog"));
    setWindowTitle(tr("%1 - Check").arg(ProductName));
    m_findings->setObjectName(QStringLiteral("checkFindingsTree"));
    m_findings->setHeaderHidden(true);
    m_findings->setColumnCount(1);
    m_findings->header()->setStretchLastSection(true);
    m_summary->setObjectName(QStringLiteral("checkSummaryLabel"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_findings);
    layout->addWidget(m_similarity);
    layout->addWidget(m_summary);
    layout->addWidget(buttons);
    m_similarity->hide();
    resize(760, 620);
}

// There is no default case, so a compiler that checks switches over enums can point out a kind
// added without a caption. The empty text at the end answers for values outside the cases.
QString CheckReportDialog::captionOf(CheckFinding::Kind kind)
{
    switch (kind) {
    case CheckFinding::Kind::Clash:
        return tr("Keywords that make the same file");
    case CheckFinding::Kind::Case:
        return tr("File names that differ only in letter case");
    case CheckFinding::Kind::Replace:
        return tr("Files that would be replaced");
    case CheckFinding::Kind::Spin:
        return tr("Braces that spin oddly");
    case CheckFinding::Kind::Placeholder:
        return tr("Placeholders left unfilled");
    case CheckFinding::Kind::Column:
        return tr("Columns of data no page uses");
    case CheckFinding::Kind::Blocked:
        return tr("Files that cannot be written");
    case CheckFinding::Kind::Leftover:
        return tr("Temporary files left behind");
    case CheckFinding::Kind::TooBig:
        return tr("Pages too big to write");
    case CheckFinding::Kind::Similar:
        return tr("Pages too alike");
    }
    return {};
}

void CheckReportDialog::showOutcome(const CheckOutcome &outcome)
{
    m_findings->clear();
    // The order here is the order of the groups on screen, whatever the order of the findings. A
    // kind missing from this list would get no group, although its findings would still make the
    // tree visible.
    for (const CheckFinding::Kind kind : {CheckFinding::Kind::Clash, CheckFinding::Kind::Case,
             CheckFinding::Kind::Replace, CheckFinding::Kind::Blocked, CheckFinding::Kind::Leftover,
             CheckFinding::Kind::TooBig, CheckFinding::Kind::Spin, CheckFinding::Kind::Placeholder,
             CheckFinding::Kind::Column, CheckFinding::Kind::Similar}) {
        QStringList lines;
        for (const CheckFinding &finding : outcome.findings) {
            if (finding.kind == kind)
                lines.append(finding.line());
        }
        if (lines.isEmpty())
            continue;
        // The item joins the tree through its parent argument, and the tree owns it. Three
        // findings of kind Replace give "Files that would be replaced (3)".
        auto *group = new QTreeWidgetItem(
            m_findings, {tr("%1 (%2)").arg(captionOf(kind)).arg(lines.size())});
        for (const QString &line : std::as_const(lines))
            new QTreeWidgetItem(group, {line});
        group->setExpanded(true);
    }
    m_findings->setVisible(!outcome.findings.isEmpty());
    if (outcome.similarity)
        m_similarity->showSummary(*outcome.similarity);
    // Hides the chart again when this outcome has no similarity, so figures of an earlier check do
    // not linger.
    m_similarity->setVisible(outcome.similarity.has_value());
    m_summary->setText(outcome.summary());
}

QStringList CheckReportDialog::groupCaptions() const
{
    QStringList captions;
    for (int i = 0; i < m_findings->topLevelItemCount(); ++i)
        captions.append(m_findings->topLevelItem(i)->text(0));
    return captions;
}

QString CheckReportDialog::summaryText() const
{
    return m_summary->text();
}

} // namespace zelvaro::ui
