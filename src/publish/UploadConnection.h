#pragma once

#include "FileDescriptor.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <curl/curl.h>

#include <functional>

namespace zelvaro {

struct ServerFolder;
struct UploadJob;
struct UploadState;

// Why the server may have failed an upload of which sent bytes went out: a full disk, which
// servers report as a failed write, an SSH error or a connection dropped. The words to add to the
// reason, or the empty text.
QString stoppedTakingData(CURLcode code, qint64 sent);

// One connection: its curl handle, reused from file to file, and what the current file needs.
// run() takes jobs from the shared queue until it is empty or the upload stops, trying each file
// again when the connection drops.
class UploadConnection
{
public:
    explicit UploadConnection(UploadState &shared)
        : m_shared(shared)
        , m_curl(curl_easy_init())
        , m_hash(QCryptographicHash::Sha256)
    {
    }
    ~UploadConnection() { curl_easy_cleanup(m_curl); }
    UploadConnection(const UploadConnection &) = delete;
    UploadConnection &operator=(const UploadConnection &) = delete;

    void run();
    // Lists the target folder into *folder, trying again while the connection drops. False when
    // it could not, with the sentence saying why in *failure (empty when it was cancelled).
    bool listFolder(ServerFolder *folder, QString *failure);

private:
    enum class Opening { Open, Changed, Failed };
    // Opens the file of an upload job into m_file, only if its name still leads to the file
    // listed; Failed leaves the reason in m_errorBuffer.
    Opening openFile(const UploadJob &job);
    // Tries once(freshConnection) up to attempts times while the failure is one a new
    // connection may mend.
    CURLcode tryRepeatedly(int attempts, const std::function<CURLcode(bool)> &once);
    CURLcode listOnce(bool freshConnection, QByteArray *listing);
    // One try; answers curl's code and leaves the reason in m_errorBuffer.
    CURLcode uploadOnce(const UploadJob &job, bool freshConnection);
    CURLcode deleteOnce(const UploadJob &job, bool freshConnection);
    // After a plain FTP upload: holds the server's size of the temporary (its reply to SIZE) to
    // the bytes sent, then gives the file its name.
    CURLcode checkStoredSize();
    CURLcode renameOnFtp(const QString &temporary, const QString &name);
    // Removes the temporary a cancelled upload left, as far as the server lets it.
    void removeTemporary(const QString &name);
    void setCommonOptions(bool freshConnection);
    void finish(const UploadJob &job, CURLcode code);
    // Counts a file that changed since it was listed as done, neither sent nor recorded.
    void skip(const UploadJob &job);
    QString reason(CURLcode code) const;
    // The sentence for a failure of code; what the upload was doing words the general case.
    QString failureMessage(CURLcode code, const QString &doing) const;

    static size_t discard(char *, size_t size, size_t count, void *) { return size * count; }
    static size_t collect(char *data, size_t size, size_t count, void *listing);
    static size_t readData(char *buffer, size_t size, size_t count, void *connection);
    static int transferInfo(void *connection, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int debugLine(CURL *, curl_infotype type, char *data, size_t size, void *connection);
    static int checkHostKey(CURL *, const curl_khkey *known, const curl_khkey *found,
        curl_khmatch match, void *connection);

    UploadState &m_shared;
    CURL *m_curl;
    char m_errorBuffer[CURL_ERROR_SIZE] {};
    // The server's last reply line (FTP), for the message of a failure.
    QByteArray m_serverReply;
    bool m_cancellable = true;
    // A listing stops at once when cancelled; an upload only while it still sends.
    bool m_listing = false;
    // The file being sent, opened once for all its tries; each reads it from the start.
    FileDescriptor m_file;
    qint64 m_fileSize = 0;
    QCryptographicHash m_hash;
    qint64 m_sent = 0;
    // errno of a failed read, or 0.
    int m_readError = 0;
};

} // namespace zelvaro
