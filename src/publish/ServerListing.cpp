/*
 * Turns the text of a folder listing into a table of regular files with their sizes and times, and
 * compares two such times. readServerListing() cuts each line into eight fields and a name, and
 * timeOf() turns three of those fields into seconds with the precision they were shown in. A line
 * that does not fit is skipped without failing the rest, and a date that cannot be read costs the
 * file only its time, not its place in the table.
 */
#include "ServerListing.h"

#include <QList>

#include <array>

namespace zelvaro {

namespace {

constexpr qint64 Minute = 60;
constexpr qint64 Day = 86400;

// Answers 1 to 12, or 0 for anything but these English abbreviations, which leaves the time
// unknown.
int monthOf(QByteArrayView name)
{
    static constexpr std::array<const char *, 12> Months {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (size_t m = 0; m < Months.size(); ++m) {
        if (name.compare(QByteArrayView(Months[m]), Qt::CaseInsensitive) == 0)
            return int(m) + 1;
    }
    return 0;
}

// "Dec 18 12:00" (within half a year, no year) or "Jan  2  2020".
ServerTime timeOf(
    QByteArrayView month, QByteArrayView day, QByteArrayView clockOrYear, const QDateTime &now)
{
    bool dayOk = false;
    const int monthNumber = monthOf(month);
    const int dayNumber = day.toInt(&dayOk);
    if (monthNumber == 0 || !dayOk)
        return {};
    if (clockOrYear.contains(':')) {
        const qsizetype colon = clockOrYear.indexOf(':');
        bool hourOk = false;
        bool minuteOk = false;
        const int hour = clockOrYear.first(colon).toInt(&hourOk);
        const int minute = clockOrYear.sliced(colon + 1).toInt(&minuteOk);
        if (!hourOk || !minuteOk)
            return {};
        // The year left out is the one that puts the date in the last twelve months; a server
        // clock ahead of ours by a time zone still counts as now.
        const QDateTime soon = now.addDays(2);
        // With now at 10 January 2024, "Dec 18 12:00" is first placed in December 2024, later than
        // 12 January, and so moves back to 2023. With now at 31 December 2024, "Jan  1 03:00"
        // falls in 2025, before 2 January, and stays there.
        QDateTime shown(
            QDate(soon.date().year(), monthNumber, dayNumber), QTime(hour, minute), Qt::UTC);
        if (shown > soon)
            shown = shown.addYears(-1);
        if (!shown.isValid())
            return {};
        return {shown.toSecsSinceEpoch(), Minute};
    }
    bool yearOk = false;
    const int year = clockOrYear.toInt(&yearOk);
    const QDateTime shown(QDate(year, monthNumber, dayNumber), QTime(0, 0), Qt::UTC);
    if (!yearOk || !shown.isValid())
        return {};
    return {shown.toSecsSinceEpoch(), Day};
}

} // namespace

bool ServerTime::agreesWith(const ServerTime &other) const
{
    if (!isKnown() || !other.isKnown())
        return true;
    const qint64 coarser = std::max(precision, other.precision);
    // Both times must fall in the same minute or day, however close they are: 23:59 and 00:00 of
    // the next day differ by day. A file shown as 2 January 2020 12:00 and later as just that date
    // gives 18263 both times. isKnown() has already ruled out a zero divisor.
    return seconds / coarser == other.seconds / coarser;
}

ServerFolder readServerListing(const QByteArray &listing, const QDateTime &now)
{
    ServerFolder folder;
    folder.state = ServerFolder::State::Listed;
    bool anyLine = false;
    bool anyRead = false;
    for (QByteArrayView line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The "total" line does not count as a line, so an empty folder stays Listed with no files
        // instead of becoming Unread.
        if (line.trimmed().isEmpty() || line.startsWith("total "))
            continue;
        anyLine = true;
        // Eight fields, then the name after the one blank that follows them.
        std::array<QByteArrayView, 8> fields;
        qsizetype at = 0;
        size_t count = 0;
        while (count < fields.size()) {
            while (at < line.size() && line[at] == ' ')
                ++at;
            const qsizetype start = at;
            while (at < line.size() && line[at] != ' ')
                ++at;
            if (start == at)
                break;
            fields[count++] = line.sliced(start, at - start);
        }
        // The scan stops on the blank after the eighth field; with nothing beyond it there is no
        // name.
        if (count < fields.size() || at + 1 >= line.size())
            continue;
        bool sizeOk = false;
        const qint64 size = fields[4].toLongLong(&sizeOk);
        if (!sizeOk || size < 0 || fields[0].size() < 10)
            continue;
        // Set before the type is looked at, so a folder holding only subfolders or links counts as
        // read.
        anyRead = true;
        if (fields[0][0] != '-')
            continue;
        // Only one blank is skipped, so further blanks, leading or inside, remain part of the
        // name.
        const QString name = QString::fromUtf8(line.sliced(at + 1));
        folder.files.insert(name, {size, timeOf(fields[5], fields[6], fields[7], now)});
    }
    if (anyLine && !anyRead)
        folder.state = ServerFolder::State::Unread;
    return folder;
}

} // namespace zelvaro
