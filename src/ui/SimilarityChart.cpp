/*
 * Draws how alike a run's pages are as a bar chart with a limit line, above a line of advice. The
 * constructor builds the series, axes and label once; showSummary then refills the same bar set,
 * line and count axis, so it can be called again with a new summary. Bars and line share the count
 * axis but stand on separate horizontal ones, so limitPositionOf has to agree with the hidden
 * axis's range. The reading methods take their answers from the chart objects, not from stored
 * copies.
 */
#include "ui/SimilarityChart.h"

#include "engine/run/RunOutcome.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPen>
#include <QVBoxLayout>
#include <QValueAxis>

namespace zelvaro::ui {

namespace {

// The smallest of 1, 2, 5, 10, 20, 50, ... that splits 0..top into at most five steps.
int tickStep(int top)
{
    for (int scale = 1;; scale *= 10) {
        for (const int factor : {1, 2, 5}) {
            // For a top of 23, steps of 1 and 2 reach 5 and 10, and 5 reaches 25, so the step is
            // 5.
            if (factor * scale * 5 >= top)
                return factor * scale;
        }
    }
}

} // namespace

SimilarityChart::SimilarityChart(QWidget *parent)
    : QWidget(parent)
    , m_chart(new QChart)
    , m_pages(new QBarSet(tr("Pages")))
    , m_limitLine(new QLineSeries)
    , m_pageAxis(new QValueAxis)
    , m_advice(new QLabel(this))
{
    setObjectName(QStringLiteral("similarityChart"));
    auto *bars = new QBarSeries;
    bars->setBarWidth(0.7);
    bars->append(m_pages);
    m_chart->addSeries(bars);
    m_chart->addSeries(m_limitLine);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));

    QStringList tenths;
    for (int k = 0; k < 9; ++k)
        tenths.append(tr("%1-%2").arg(k * 10).arg(k * 10 + 9));
    // The last bar covers eleven values, as 100 has no bar of its own.
    tenths.append(tr("90-100"));
    auto *tenthAxis = new QBarCategoryAxis;
    tenthAxis->append(tenths);
    tenthAxis->setTitleText(tr("Likeness to the nearest other page (%)"));
    m_chart->addAxis(tenthAxis, Qt::AlignBottom);
    // An axis can be attached only when it and the series are both in the chart, hence addSeries
    // and addAxis first.
    bars->attachAxis(tenthAxis);
    m_pageAxis->setLabelFormat(QStringLiteral("%d"));
    m_pageAxis->setTitleText(tr("Pages"));
    m_chart->addAxis(m_pageAxis, Qt::AlignLeft);
    bars->attachAxis(m_pageAxis);
    // The line stands on a scale of its own under the bars': bar k spans k - 0.5 to k + 0.5.
    auto *lineAxis = new QValueAxis;
    lineAxis->setRange(-0.5, 9.5);
    // Hidden because its numbers are bar positions, not percentages.
    lineAxis->setVisible(false);
    m_chart->addAxis(lineAxis, Qt::AlignBottom);
    m_limitLine->attachAxis(lineAxis);
    m_limitLine->attachAxis(m_pageAxis);
    QPen pen(QColor(0xc0, 0x20, 0x20));
    pen.setWidth(2);
    pen.setStyle(Qt::DashLine);
    m_limitLine->setPen(pen);

    auto *view = new QChartView(m_chart, this);
    view->setObjectName(QStringLiteral("similarityChartView"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    m_advice->setObjectName(QStringLiteral("similarityAdviceLabel"));
    m_advice->setWordWrap(true);
    m_advice->setText(tr("To make pages differ more, add templates, articles and content blocks, "
                         "spin text with {a|b} choices, or fill templates from data columns."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    layout->addWidget(m_advice);
}

double SimilarityChart::limitPositionOf(int limit)
{
    // A limit of 75 gives 7.5 - 0.5 = 7.0, the middle of the 70-79 bar; 100 gives 9.5, the last
    // bar's right edge, and anything above is held there.
    return qMin(limit / 10.0 - 0.5, 9.5);
}

void SimilarityChart::showSummary(const SimilaritySummary &summary)
{
    int highest = 0;
    QList<qreal> values;
    for (const int pages : summary.histogram) {
        values.append(pages);
        highest = qMax(highest, pages);
    }
    // Emptied first, since append adds behind the values already there.
    m_pages->remove(0, m_pages->count());
    m_pages->append(values);
    // Whole pages from 0, ticks 1, 2 or 5 times a power of ten apart, some room above the bars.
    const int wanted = qMax(1, highest + (highest + 9) / 10);
    // A highest bar of 23 makes wanted 23 + 3 = 26, the step 10 and top 30. With no pages wanted
    // is 1, so the axis still has a height.
    const int step = tickStep(wanted);
    const int top = (wanted + step - 1) / step * step;
    m_pageAxis->setRange(0, top);
    // The anchor and interval below count only with dynamic ticks.
    m_pageAxis->setTickType(QValueAxis::TicksDynamic);
    m_pageAxis->setTickAnchor(0);
    m_pageAxis->setTickInterval(step);
    const double x = limitPositionOf(summary.limit);
    m_limitLine->replace(QList<QPointF> {{x, 0}, {x, double(top)}});
    m_limitLine->setName(tr("Limit: %1%").arg(summary.limit));
    m_chart->setTitle(describeSimilarity(summary));
}

QList<int> SimilarityChart::barValues() const
{
    QList<int> values;
    for (int i = 0; i < m_pages->count(); ++i)
        values.append(int(m_pages->at(i)));
    return values;
}

double SimilarityChart::limitPosition() const
{
    // -1 means no line yet; a limit of 0 already gives -0.5.
    return m_limitLine->count() > 0 ? m_limitLine->at(0).x() : -1;
}

QString SimilarityChart::titleText() const
{
    return m_chart->title();
}

QString SimilarityChart::adviceText() const
{
    return m_advice->text();
}

} // namespace zelvaro::ui
