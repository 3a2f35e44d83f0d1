#pragma once

#include "engine/similarity/PageSimilarity.h"

#include <QWidget>

class QBarSet;
class QChart;
class QLabel;
class QLineSeries;
class QValueAxis;

namespace zelvaro::ui {

// How alike the pages of a check are: a bar per tenth of the nearest-page scale (0-9 %, ...,
// 90-100 %) holding the number of pages whose nearest page is that alike, the limit marked by a
// line, and under it what gives pages more variety.
class SimilarityChart : public QWidget
{
    Q_OBJECT
public:
    explicit SimilarityChart(QWidget *parent = nullptr);

    void showSummary(const SimilaritySummary &summary);

    // What is shown, for tests and screen readers: the bars' heights, where the limit line
    // stands on the bars' scale (bar k spans k - 0.5 to k + 0.5), and the texts.
    QList<int> barValues() const;
    double limitPosition() const;
    QString titleText() const;
    QString adviceText() const;

    // The limit's place on the bars' scale: the limit's tenth, from its bar's left edge.
    static double limitPositionOf(int limit);

private:
    QChart *m_chart;
    QBarSet *m_pages;
    QLineSeries *m_limitLine;
    QValueAxis *m_pageAxis;
    QLabel *m_advice;
};

} // namespace zelvaro::ui
