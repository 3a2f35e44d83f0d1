#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

namespace zelvaro {

// A modification time as a server's listing shows it: to the minute for recent files, to the
// day for older ones, as `ls -l` does. Read as if the server's clock were UTC, which only has to
// agree with itself from one listing to the next.
struct ServerTime
{
    // Seconds since the epoch, or -1 when the listing showed none this program reads.
    qint64 seconds = -1;
    // 60 or 86400: the listing's own precision.
    qint64 precision = 0;

    bool isKnown() const { return seconds >= 0 && precision > 0; }
    // The same time, as far as the coarser of the two shows; true when either is unknown.
    bool agreesWith(const ServerTime &other) const;
    bool operator==(const ServerTime &) const = default;
};

// A regular file of the server's folder.
struct ServerFile
{
    qint64 size = 0;
    ServerTime time;
};

// The server's folder as one listing showed it.
struct ServerFolder
{
    enum class State {
        // Listed: files holds its regular files.
        Listed,
        // The folder does not exist (yet): nothing of it is there.
        Missing,
        // The listing came in a form this program does not read: the record is trusted.
        Unread,
    };
    State state = State::Missing;
    QHash<QString, ServerFile> files;
};

// Reads a listing of `ls -l` lines, as SFTP servers send them and FTP servers answer LIST:
// "-rw-r--r-- 1 owner group 14040 Dec 18 12:00 page.html". Only regular files are kept; links,
// folders and lines of another form are left out. now places a date shown without its year.
// Unread when the text has lines but none of that form.
ServerFolder readServerListing(const QByteArray &listing, const QDateTime &now);

} // namespace zelvaro
