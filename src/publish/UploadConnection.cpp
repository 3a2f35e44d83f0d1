#include "UploadConnection.h"

#include "FolderPublisher.h"
#include "LocalFolder.h"
#include "PublishManifest.h"
#include "PublishText.h"
#include "ServerListing.h"
#include "SftpHostKey.h"
#include "UploadState.h"

#include "platform/SystemCalls.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace zelvaro {

namespace {

// Errors no retry mends: the whole upload stops on them.
bool isFinal(CURLcode code)
{
    switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_USE_SSL_FAILED:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FILESIZE_EXCEEDED:
        return true;
    default:
        return false;
    }
}

// An argument of an SFTP command, quoted as curl reads it.
QByteArray sftpArgument(const QString &path)
{
    QByteArray quoted = path.toUtf8();
    quoted.replace("\\", "\\\\").replace("\"", "\\\"");
    return '"' + quoted + '"';
}

class CurlList
{
public:
    CurlList() = default;
    CurlList(const CurlList &) = delete;
    CurlList &operator=(const CurlList &) = delete;
    ~CurlList() { curl_slist_free_all(m_list); }
    void append(const QByteArray &line) { m_list = curl_slist_append(m_list, line.constData()); }
    curl_slist *get() const { return m_list; }

private:
    curl_slist *m_list = nullptr;
};

void appendFtpRename(CurlList &commands, const QString &from, const QString &to)
{
    commands.append("RNFR " + from.toUtf8());
    commands.append("RNTO " + to.toUtf8());
}

// More than any folder of pages lists to: a server that sends without end is cut off.
constexpr qsizetype MaxListing = qsizetype(256) * 1024 * 1024;

void noteUnreadable(char (&errorBuffer)[CURL_ERROR_SIZE], int error)
{
    std::snprintf(errorBuffer, sizeof errorBuffer, "%s",
        qPrintable(publishText("cannot read the file: %1").arg(SystemCalls::reasonFor(error))));
}

} // namespace

QString stoppedTakingData(CURLcode code, qint64 sent)
{
    switch (code) {
    case CURLE_REMOTE_DISK_FULL:
        break;
    case CURLE_UPLOAD_FAILED:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSH:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (sent > 0)
            break;
        return {};
    default:
        return {};
    }
    return publishText("the server stopped taking data after %1 bytes: its disk may be full")
        .arg(QString::number(sent));
}

size_t UploadConnection::readData(char *buffer, size_t size, size_t count, void *userData)
{
    auto *connection = static_cast<UploadConnection *>(userData);
    const size_t room = size * count;
    const qsizetype read = SystemCalls::readSomeAt(
        connection->m_file.get(), buffer, qsizetype(room), connection->m_sent);
    if (read < 0) {
        connection->m_readError = errno;
        return CURL_READFUNC_ABORT;
    }
    // What is hashed is what went out, so the record names the bytes the server holds.
    connection->m_hash.addData(QByteArrayView(buffer, read));
    connection->m_sent += read;
    connection->m_shared.bytesDone.fetch_add(read);
    return size_t(read);
}

size_t UploadConnection::collect(char *data, size_t size, size_t count, void *listing)
{
    auto *text = static_cast<QByteArray *>(listing);
    const size_t bytes = size * count;
    if (text->size() + qsizetype(bytes) > MaxListing)
        return 0;
    text->append(data, qsizetype(bytes));
    return bytes;
}

int UploadConnection::transferInfo(
    void *userData, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    const auto *connection = static_cast<UploadConnection *>(userData);
    if (!connection->m_cancellable || !connection->m_shared.cancelRequested())
        return 0;
    // A file whose bytes are all out is let finish: stopping it in its rename would leave a
    // whole page on the server that the record does not know.
    const bool stillSending = uploaded < uploadTotal;
    return connection->m_listing || stillSending ? 1 : 0;
}

int UploadConnection::debugLine(CURL *, curl_infotype type, char *data, size_t size, void *userData)
{
    // Only what the server says: what we send holds the password.
    if (type == CURLINFO_HEADER_IN) {
        const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
        if (!line.isEmpty())
            static_cast<UploadConnection *>(userData)->m_serverReply = line;
    }
    return 0;
}

int UploadConnection::checkHostKey(
    CURL *, const curl_khkey *, const curl_khkey *found, curl_khmatch match, void *userData)
{
    return checkSftpHostKey(static_cast<UploadConnection *>(userData)->m_shared, found, match);
}

void UploadConnection::setCommonOptions(bool freshConnection)
{
    const PublishOptions &options = *m_shared.options;
    const PublishTarget &target = options.target;
    curl_easy_reset(m_curl);
    m_errorBuffer[0] = 0;
    m_serverReply.clear();
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A connection that moves nothing for a minute is taken as dropped.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, transferInfo);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    // What a request without a body still receives (headers, a file's size) is not wanted.
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, discard);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, debugLine);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, target.isSftp() ? "sftp" : "ftp");
    curl_easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, target.user().toUtf8().constData());
    const QByteArray password = options.password.toUtf8();

    if (target.isSftp()) {
        curl_easy_setopt(
            m_curl, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(options.knownHostsFile).constData());
        curl_easy_setopt(m_curl, CURLOPT_SSH_KEYFUNCTION, checkHostKey);
        curl_easy_setopt(m_curl, CURLOPT_SSH_KEYDATA, this);
        long methods = 0;
        if (!options.privateKeyFile.isEmpty()) {
            methods |= CURLSSH_AUTH_PUBLICKEY;
            curl_easy_setopt(m_curl, CURLOPT_SSH_PRIVATE_KEYFILE,
                QFile::encodeName(options.privateKeyFile).constData());
            // Empty: libssh2 derives the public key from the private one.
            curl_easy_setopt(m_curl, CURLOPT_SSH_PUBLIC_KEYFILE, "");
            if (!password.isEmpty())
                curl_easy_setopt(m_curl, CURLOPT_KEYPASSWD, password.constData());
        } else {
            if (qEnvironmentVariableIsSet("SSH_AUTH_SOCK"))
                methods |= CURLSSH_AUTH_AGENT;
            if (!password.isEmpty()) {
                methods |= CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
                curl_easy_setopt(m_curl, CURLOPT_PASSWORD, password.constData());
            }
        }
        curl_easy_setopt(m_curl, CURLOPT_SSH_AUTH_TYPES, methods);
    } else {
        curl_easy_setopt(m_curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(m_curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        if (target.protocol() == PublishTarget::Protocol::Ftps) {
            curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!options.caFile.isEmpty())
                curl_easy_setopt(
                    m_curl, CURLOPT_CAINFO, QFile::encodeName(options.caFile).constData());
        }
    }
}

CURLcode UploadConnection::uploadOnce(const UploadJob &job, bool freshConnection)
{
    const PublishTarget &target = m_shared.options->target;
    m_hash.reset();
    m_sent = 0;
    m_readError = 0;
    setCommonOptions(freshConnection);
    const QString temporary = temporaryUploadName(job.name);
    const QByteArray url = target.fileUrl(temporary);
    const bool plainFtp = target.protocol() == PublishTarget::Protocol::Ftp;
    CurlList after;
    if (target.isSftp()) {
        // SFTP's rename does not replace a file, so the old page goes first: for a moment the
        // name is missing, but never half written.
        after.append("*rm " + sftpArgument(target.sftpCommandPath(job.name)));
        after.append("rename " + sftpArgument(target.sftpCommandPath(temporary)) + ' '
            + sftpArgument(target.sftpCommandPath(job.name)));
    } else if (plainFtp) {
        // An FTP server takes the first data connection from the client's address, and that
        // may be a late one of a dropped session: it then stores what that one sent and says
        // the transfer is complete. What it holds is measured before the name is given. Over
        // FTPS such a connection fails its TLS handshake, so the extra round trip is spared.
        after.append("*SIZE " + temporary.toUtf8());
    } else {
        appendFtpRename(after, temporary, job.name);
    }
    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, readData);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_fileSize));
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, after.get());
    CURLcode code = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, nullptr);
    if (m_readError != 0 && code != CURLE_OK) {
        noteUnreadable(m_errorBuffer, m_readError);
        return CURLE_READ_ERROR;
    }
    if (code == CURLE_OK && plainFtp) {
        code = checkStoredSize();
        if (code == CURLE_OK)
            code = renameOnFtp(temporary, job.name);
    }
    return code;
}

CURLcode UploadConnection::checkStoredSize()
{
    // A server without SIZE answers otherwise, and then there is nothing to hold it to.
    if (!m_serverReply.startsWith("213 "))
        return CURLE_OK;
    bool known = false;
    const qint64 stored = m_serverReply.mid(4).trimmed().toLongLong(&known);
    if (!known || stored == m_sent)
        return CURLE_OK;
    std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "%s",
        qPrintable(publishText("the server stored %1 of the %2 bytes sent")
                       .arg(QString::number(stored), QString::number(m_sent))));
    m_serverReply.clear();
    // Not final: the next try sends the file again.
    return CURLE_PARTIAL_FILE;
}

CURLcode UploadConnection::renameOnFtp(const QString &temporary, const QString &name)
{
    setCommonOptions(false);
    CurlList commands;
    appendFtpRename(commands, temporary, name);
    curl_easy_setopt(m_curl, CURLOPT_URL, m_shared.options->target.folderUrl().constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, commands.get());
    const CURLcode code = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, nullptr);
    return code;
}

CURLcode UploadConnection::deleteOnce(const UploadJob &job, bool freshConnection)
{
    const PublishTarget &target = m_shared.options->target;
    setCommonOptions(freshConnection);
    CurlList commands;
    curl_easy_setopt(m_curl, CURLOPT_URL, target.folderUrl().constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    if (target.isSftp()) {
        commands.append("rm " + sftpArgument(target.sftpCommandPath(job.name)));
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, commands.get());
    } else {
        // After the transfer, when curl has entered the folder.
        commands.append("DELE " + job.name.toUtf8());
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, commands.get());
    }
    const CURLcode code = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, nullptr);
    if (code != CURLE_QUOTE_ERROR)
        return code;
    // A file someone already removed is as good as deleted; the server's refusal does not tell
    // that from one it keeps, so ask whether it is still there.
    const QByteArray refusal(m_errorBuffer);
    const QByteArray reply = m_serverReply;
    setCommonOptions(false);
    curl_easy_setopt(m_curl, CURLOPT_URL, target.fileUrl(job.name).constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    if (curl_easy_perform(m_curl) == CURLE_REMOTE_FILE_NOT_FOUND)
        return CURLE_OK;
    std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "%s", refusal.constData());
    m_serverReply = reply;
    return code;
}

CURLcode UploadConnection::listOnce(bool freshConnection, QByteArray *listing)
{
    const PublishTarget &target = m_shared.options->target;
    listing->clear();
    setCommonOptions(freshConnection);
    // Listing a folder makes none.
    curl_easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
    curl_easy_setopt(m_curl, CURLOPT_URL, target.folderUrl().constData());
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, listing);
    const CURLcode code = curl_easy_perform(m_curl);
    // vsftpd answers a folder it may not read with an empty listing and a reply that says so.
    if (code == CURLE_OK && m_serverReply.startsWith("226")
        && m_serverReply.contains("failed to open directory")) {
        std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "%s",
            qPrintable(
                publishText("the server said \"%1\"").arg(QString::fromUtf8(m_serverReply))));
        m_serverReply.clear();
        return CURLE_FTP_COULDNT_RETR_FILE;
    }
    return code;
}

bool UploadConnection::listFolder(ServerFolder *folder, QString *failure)
{
    const PublishTarget &target = m_shared.options->target;
    QByteArray listing;
    m_listing = true;
    const CURLcode code = tryRepeatedly(std::max(1, m_shared.options->attempts),
        [&](bool fresh) { return listOnce(fresh, &listing); });
    m_listing = false;
    // A folder yet to be made: SFTP says so, FTP only that it cannot go there, which the first
    // upload then tells apart by making it.
    const bool missing = target.isSftp() ? code == CURLE_REMOTE_FILE_NOT_FOUND
                                         : code == CURLE_REMOTE_ACCESS_DENIED;
    if (code == CURLE_OK || missing) {
        m_shared.loggedIn = true;
        *folder = code == CURLE_OK ? readServerListing(listing, QDateTime::currentDateTimeUtc())
                                   : ServerFolder {ServerFolder::State::Missing, {}};
        return true;
    }
    failure->clear();
    if (code != CURLE_ABORTED_BY_CALLBACK || !m_shared.cancelRequested())
        *failure = failureMessage(code,
            publishText("Cannot list the folder %1 on the server: %2.")
                .arg(target.address(), reason(code)));
    return false;
}

void UploadConnection::removeTemporary(const QString &name)
{
    const PublishTarget &target = m_shared.options->target;
    m_cancellable = false;
    setCommonOptions(false);
    // Short: the user asked to stop.
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, 10L);
    CurlList commands;
    curl_easy_setopt(m_curl, CURLOPT_URL, target.folderUrl().constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    const QString temporary = temporaryUploadName(name);
    if (target.isSftp()) {
        commands.append("*rm " + sftpArgument(target.sftpCommandPath(temporary)));
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, commands.get());
    } else {
        commands.append("*DELE " + temporary.toUtf8());
        curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, commands.get());
    }
    curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, nullptr);
    m_cancellable = true;
}

QString UploadConnection::reason(CURLcode code) const
{
    QString text = QString::fromUtf8(m_errorBuffer).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(code));
    // FTP servers explain in their reply; curl's own sentence often only has the code.
    const bool serverRefused = m_serverReply.size() >= 3
        && (m_serverReply.startsWith('4') || m_serverReply.startsWith('5'));
    if (serverRefused) {
        const QString reply = QString::fromUtf8(m_serverReply);
        if (!text.contains(reply))
            text += QStringLiteral(" (") + publishText("the server said \"%1\"").arg(reply) + u')';
    }
    return text;
}

QString UploadConnection::failureMessage(CURLcode code, const QString &doing) const
{
    const PublishTarget &target = m_shared.options->target;
    if (code == CURLE_LOGIN_DENIED && !m_shared.loggedIn)
        return publishText("The server at %1 refused the login of \"%2\": %3.")
            .arg(target.address(), target.user(), reason(code));
    if (code == CURLE_PEER_FAILED_VERIFICATION)
        return publishText("Cannot trust the server at %1: %2.")
            .arg(target.address(), reason(code));
    return doing;
}

void UploadConnection::finish(const UploadJob &job, CURLcode code)
{
    const PublishOptions &options = *m_shared.options;
    const std::lock_guard lock(m_shared.mutex);
    if (code == CURLE_OK) {
        ++m_shared.filesDone;
        if (job.kind == UploadJob::Upload) {
            ++m_shared.uploaded;
            m_shared.manifest->set(job.name, {m_sent, m_hash.result(), {}});
            m_shared.uploadedNames.append(job.name);
        } else {
            ++m_shared.deleted;
            m_shared.manifest->remove(job.name);
        }
    } else if (code == CURLE_ABORTED_BY_CALLBACK && m_shared.cancelRequested()) {
        // Cancelled: neither sent nor failed.
    } else {
        ++m_shared.failed;
        const QString address = options.target.address();
        QString why = reason(code);
        if (const QString hint = stoppedTakingData(code, m_sent); !hint.isEmpty())
            why += QStringLiteral("; ") + hint;
        const QString doing = job.kind == UploadJob::Upload
            ? publishText("Cannot upload \"%1\" to %2: %3.").arg(job.name, address, why)
            : publishText("Cannot delete \"%1\" from %2: %3.").arg(job.name, address, reason(code));
        m_shared.fail(job.name, failureMessage(code, doing));
    }
    m_shared.changed.notify_all();
}

void UploadConnection::skip(const UploadJob &job)
{
    const std::lock_guard lock(m_shared.mutex);
    ++m_shared.filesDone;
    m_shared.skipped.append(job.name);
    m_shared.changed.notify_all();
}

UploadConnection::Opening UploadConnection::openFile(const UploadJob &job)
{
    OpenedFile opened = openListedFile(*m_shared.folder, job.name, job.identity);
    switch (opened.state) {
    case OpenedFile::State::Open:
        break;
    case OpenedFile::State::Changed:
        return Opening::Changed;
    case OpenedFile::State::Unreadable:
        m_serverReply.clear();
        noteUnreadable(m_errorBuffer, opened.error);
        return Opening::Failed;
    }
    m_file = std::move(opened.file);
    m_fileSize = opened.size;
    return Opening::Open;
}

CURLcode UploadConnection::tryRepeatedly(int attempts, const std::function<CURLcode(bool)> &once)
{
    CURLcode code = CURLE_OK;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            // The bytes of the broken try are sent again.
            m_shared.bytesDone.fetch_sub(m_sent);
            m_sent = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(250 * attempt));
            if (m_shared.shouldStop())
                break;
        }
        code = once(attempt > 0);
        if (code == CURLE_OK) {
            m_shared.loggedIn = true;
            break;
        }
        const bool droppedLogin = code == CURLE_LOGIN_DENIED && m_shared.loggedIn;
        if ((isFinal(code) && !droppedLogin) || m_shared.shouldStop())
            break;
    }
    return code;
}

void UploadConnection::run()
{
    const int attempts = std::max(1, m_shared.options->attempts);
    while (!m_shared.shouldStop()) {
        const size_t index = m_shared.nextJob.fetch_add(1);
        if (index >= m_shared.jobs.size())
            break;
        const UploadJob &job = m_shared.jobs[index];
        if (job.kind == UploadJob::Upload) {
            // A file that changed since it was listed is not sent, and what the server holds
            // under its name stays as the record says.
            const Opening opening = openFile(job);
            if (opening == Opening::Changed) {
                skip(job);
                continue;
            }
            if (opening == Opening::Failed) {
                finish(job, CURLE_READ_ERROR);
                continue;
            }
            // Until it is whole on the server, the record does not claim it.
            const std::lock_guard lock(m_shared.mutex);
            m_shared.manifest->remove(job.name);
        }
        CURLcode code = tryRepeatedly(attempts, [&](bool fresh) {
            return job.kind == UploadJob::Upload ? uploadOnce(job, fresh) : deleteOnce(job, fresh);
        });
        // A try that would have been made again, were it not for the user's stop (a rename or
        // a size check broken off by it), is part of the cancel, not a failure.
        if (code != CURLE_OK && !isFinal(code) && m_shared.cancelRequested())
            code = CURLE_ABORTED_BY_CALLBACK;
        m_file.reset();
        // A cancelled or failed file leaves no temporary where the server lets it go; one that
        // never reached the server has none.
        const bool leftTemporary = code == CURLE_ABORTED_BY_CALLBACK || m_sent > 0
            || code == CURLE_REMOTE_DISK_FULL || code == CURLE_UPLOAD_FAILED;
        if (job.kind == UploadJob::Upload && code != CURLE_OK && leftTemporary) {
            // The failure's words outlive the removal's own exchange with the server.
            const QByteArray error(m_errorBuffer);
            const QByteArray reply = m_serverReply;
            removeTemporary(job.name);
            std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "%s", error.constData());
            m_serverReply = reply;
        }
        finish(job, code);
    }
}

} // namespace zelvaro
