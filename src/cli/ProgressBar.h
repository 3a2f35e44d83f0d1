#pragma once

#include "engine/run/RunObserver.h"

#include <QElapsedTimer>
#include <QString>

namespace zelvaro {

// One line on stderr, redrawn in place: a bar, pages written of the total, and the time left.
// Short runs show nothing; the line is cleared when the run ends.
class ProgressBar : public RunObserver
{
public:
    // columns is the terminal's width. The clock starts here, when the run starts.
    explicit ProgressBar(int columns);

    void runStarted(int total) override;
    void pageWritten(int written, int total) override;
    void runEnded() override;

    // The line for written of total pages with secondsLeft to go, fitted into columns; the last
    // column stays free so the cursor never wraps.
    static QString line(int written, int total, qint64 secondsLeft, int columns);
    // "m:ss", or "h:mm:ss" from an hour on.
    static QString timeText(qint64 seconds);

private:
    void draw(const QString &text);

    QElapsedTimer m_clock;
    qint64 m_busyAt = 0;
    qint64 m_drawnAt = -1;
    qsizetype m_drawnWidth = 0;
    int m_columns;
};

} // namespace zelvaro
