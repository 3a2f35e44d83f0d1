#include "ProgressBar.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>

namespace zelvaro {

namespace {

// A run that ends within a moment shows nothing; the redraws are throttled so that a fast run
// is not slowed down by its own terminal.
constexpr qint64 ShowAfterMs = 500;
constexpr qint64 RedrawEveryMs = 100;
constexpr int WidestBar = 40;
constexpr int NarrowestBar = 10;

} // namespace

ProgressBar::ProgressBar(int columns)
    : m_columns(columns)
{
    m_clock.start();
}

void ProgressBar::runStarted(int total)
{
    Q_UNUSED(total);
    m_busyAt = m_clock.elapsed();
}

void ProgressBar::pageWritten(int written, int total)
{
    const qint64 now = m_clock.elapsed();
    if (now < ShowAfterMs || written <= 0 || total <= 0)
        return;
    if (m_drawnAt >= 0 && now - m_drawnAt < RedrawEveryMs)
        return;
    m_drawnAt = now;
    // The pace so far, rounded up: "0:00 left" only once nothing is left.
    const qint64 spent = now - m_busyAt;
    const qint64 perMille = qint64(written) * 1000;
    const qint64 left = (spent * (total - written) + perMille - 1) / perMille;
    draw(line(written, total, left, m_columns));
}

void ProgressBar::runEnded()
{
    if (m_drawnWidth == 0)
        return;
    const QByteArray blank(m_drawnWidth, ' ');
    const QByteArray clear = '\r' + blank + '\r';
    std::fwrite(clear.constData(), 1, size_t(clear.size()), stderr);
    std::fflush(stderr);
    m_drawnWidth = 0;
}

QString ProgressBar::timeText(qint64 seconds)
{
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    if (h == 0)
        return QString::asprintf("%lld:%02lld", m, s);
    return QString::asprintf("%lld:%02lld:%02lld", h, m, s);
}

QString ProgressBar::line(int written, int total, qint64 secondsLeft, int columns)
{
    const QString counts
        = QStringLiteral("%1/%2  %3 left")
              .arg(QString::number(written), QString::number(total), timeText(secondsLeft));
    const qsizetype room = std::max(columns - 1, 0);
    const qsizetype barWidth = std::min<qsizetype>(WidestBar, room - counts.size() - 3);
    if (barWidth < NarrowestBar)
        return counts.left(room);
    const qsizetype filled = barWidth * std::clamp(written, 0, total) / total;
    return u'[' + QString(filled, u'#') + QString(barWidth - filled, u'-') + QStringLiteral("] ")
        + counts;
}

void ProgressBar::draw(const QString &text)
{
    QByteArray line = '\r' + text.toLocal8Bit();
    // A shorter line must cover the end of the longer one before it.
    const qsizetype width = text.size();
    if (width < m_drawnWidth)
        line.append(QByteArray(m_drawnWidth - width, ' '));
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    m_drawnWidth = std::max(m_drawnWidth, width);
}

} // namespace zelvaro
