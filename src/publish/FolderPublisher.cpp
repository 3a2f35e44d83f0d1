#include "FolderPublisher.h"

#include "PublishManifest.h"
#include "PublishObserver.h"

#include "pools/FolderWriter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FolderPublisher", text);
}

constexpr QStringView UploadPrefix = u".zelvaro-upload-";

struct LocalFile
{
    QString name;
    qint64 size = 0;
    QByteArray sha256;
    bool readable = true;
    QString readError;
};

struct Job
{
    enum Kind { Upload, Delete } kind;
    QString name;
    qint64 size = 0;
};

// What the workers share: the queue, the record, the counts and the first failure.
struct Shared
{
    const PublishOptions *options = nullptr;
    const QString *folder = nullptr;
    PublishManifest *manifest = nullptr;
    const std::atomic<bool> *stopRequested = nullptr;

    std::vector<Job> jobs;
    std::atomic<size_t> nextJob {0};
    std::atomic<bool> stopping {false};
    std::atomic<qint64> bytesDone {0};

    std::mutex mutex;
    std::condition_variable changed;
    int filesDone = 0;
    int uploaded = 0;
    int deleted = 0;
    int failed = 0;
    int workersRunning = 0;
    // Once one connection logged in, a refused login is a connection dropped mid-login (sshd
    // and vsftpd killed then say so): the user name and password have not changed.
    std::atomic<bool> loggedIn {false};
    bool failedFirst = false;
    QString failedFile;
    QString failureMessage;
    HostKeyProblem hostKeyProblem = HostKeyProblem::None;
    QString hostKeyFingerprint;
    bool hostKeyAdded = false;
    QString hostKeyAddError;

    bool cancelRequested() const
    {
        return stopRequested && stopRequested->load(std::memory_order_relaxed);
    }
    bool shouldStop() const { return stopping.load() || cancelRequested(); }

    // Keeps the first failure; later ones are mostly its echoes on the other connections.
    void fail(const QString &file, const QString &message)
    {
        if (!failedFirst) {
            failedFirst = true;
            failedFile = file;
            failureMessage = message;
        }
        stopping = true;
    }
};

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

// A name no FTP or SFTP command can carry safely: a line break would end the command early.
bool hasControlCharacter(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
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

// One connection: its curl handle, reused from file to file, and what the current file needs.
class Worker
{
public:
    explicit Worker(Shared &shared)
        : m_shared(shared)
        , m_curl(curl_easy_init())
        , m_hash(QCryptographicHash::Sha256)
    {
    }
    ~Worker() { curl_easy_cleanup(m_curl); }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void run();

private:
    // One try; answers curl's code and leaves the reason in m_error.
    CURLcode uploadOnce(const Job &job, bool freshConnection);
    CURLcode deleteOnce(const Job &job, bool freshConnection);
    // Removes the temporary a cancelled upload left, as far as the server lets it.
    void removeTemporary(const QString &name);
    void setCommonOptions(bool freshConnection);
    void finish(const Job &job, CURLcode code);
    QString reason(CURLcode code) const;

    static size_t discard(char *, size_t size, size_t count, void *) { return size * count; }
    static size_t readData(char *buffer, size_t size, size_t count, void *worker);
    static int transferInfo(void *worker, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int debugLine(CURL *, curl_infotype type, char *data, size_t size, void *worker);
    static int checkHostKey(
        CURL *, const curl_khkey *known, const curl_khkey *found, curl_khmatch match, void *worker);

    Shared &m_shared;
    CURL *m_curl;
    char m_errorBuffer[CURL_ERROR_SIZE] {};
    // The server's last reply line (FTP), for the message of a failure.
    QByteArray m_serverReply;
    bool m_cancellable = true;
    QFile m_file;
    QCryptographicHash m_hash;
    qint64 m_sent = 0;
    bool m_readFailed = false;
};

size_t Worker::readData(char *buffer, size_t size, size_t count, void *userData)
{
    auto *worker = static_cast<Worker *>(userData);
    const qint64 read = worker->m_file.read(buffer, qint64(size * count));
    if (read < 0) {
        worker->m_readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    // What is hashed is what went out, so the record names the bytes the server holds.
    worker->m_hash.addData(QByteArrayView(buffer, read));
    worker->m_sent += read;
    worker->m_shared.bytesDone.fetch_add(read);
    return size_t(read);
}

int Worker::transferInfo(
    void *userData, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
{
    const auto *worker = static_cast<Worker *>(userData);
    // A file whose bytes are all out is let finish: stopping it in its rename would leave a
    // whole page on the server that the record does not know.
    const bool stillSending = uploaded < uploadTotal;
    return worker->m_cancellable && stillSending && worker->m_shared.cancelRequested() ? 1 : 0;
}

int Worker::debugLine(CURL *, curl_infotype type, char *data, size_t size, void *userData)
{
    // Only what the server says: what we send holds the password.
    if (type == CURLINFO_HEADER_IN) {
        const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
        if (!line.isEmpty())
            static_cast<Worker *>(userData)->m_serverReply = line;
    }
    return 0;
}

int Worker::checkHostKey(
    CURL *, const curl_khkey *, const curl_khkey *found, curl_khmatch match, void *userData)
{
    auto *worker = static_cast<Worker *>(userData);
    Shared &shared = worker->m_shared;
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    const QByteArray blob = found->len > 0 ? QByteArray(found->key, qsizetype(found->len))
                                           : QByteArray::fromBase64(QByteArray(found->key));
    const QString fingerprint = KnownHosts::fingerprint(blob);
    const PublishOptions &options = *shared.options;
    const QString host = options.target.host() + u':' + QString::number(options.target.port());

    const std::lock_guard lock(shared.mutex);
    if (match == CURLKHMATCH_MISSING && fingerprint == options.acceptedHostKey) {
        if (!shared.hostKeyAdded && shared.hostKeyAddError.isEmpty()) {
            // The key's type is the first field of its blob.
            QByteArray keyType;
            if (blob.size() >= 4) {
                const auto *bytes = reinterpret_cast<const uchar *>(blob.constData());
                const quint32 length = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16
                    | quint32(bytes[2]) << 8 | quint32(bytes[3]);
                if (length <= quint32(blob.size() - 4))
                    keyType = blob.mid(4, qsizetype(length));
            }
            QString error;
            if (keyType.isEmpty())
                error = tr("The host key of %1 has a form this program does not know.").arg(host);
            else if (KnownHosts::append(options.knownHostsFile, options.target.host(),
                         options.target.port(), keyType, blob, &error))
                shared.hostKeyAdded = true;
            shared.hostKeyAddError = error;
        }
        if (shared.hostKeyAdded)
            return CURLKHSTAT_FINE;
        shared.fail({}, shared.hostKeyAddError);
        return CURLKHSTAT_REJECT;
    }

    shared.hostKeyFingerprint = fingerprint;
    if (match == CURLKHMATCH_MISMATCH) {
        shared.hostKeyProblem = HostKeyProblem::Changed;
        shared.fail({},
            tr("The host key of %1 has changed: the server now offers %2, not the key \"%3\" "
               "holds for it. Someone may be intercepting the connection. Only if the host's "
               "administrator confirms the new key, remove the old one with ssh-keygen -R \"%4\" "
               "and accept the new one.")
                .arg(host, fingerprint, options.knownHostsFile,
                    KnownHosts::hostPattern(options.target.host(), options.target.port())));
    } else {
        shared.hostKeyProblem = HostKeyProblem::Unknown;
        QString message = tr("The host key of %1 is not in \"%2\"; its fingerprint is %3. Accept "
                             "it only if the host's administrator confirms that fingerprint.")
                              .arg(host, options.knownHostsFile, fingerprint);
        if (!options.acceptedHostKey.isEmpty())
            message += u' '
                + tr("The fingerprint accepted, %1, is not that one.").arg(options.acceptedHostKey);
        shared.fail({}, message);
    }
    return CURLKHSTAT_REJECT;
}

void Worker::setCommonOptions(bool freshConnection)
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

CURLcode Worker::uploadOnce(const Job &job, bool freshConnection)
{
    const PublishTarget &target = m_shared.options->target;
    m_file.close();
    m_file.setFileName(QDir(*m_shared.folder).filePath(job.name));
    m_hash.reset();
    m_sent = 0;
    m_readFailed = false;
    if (!m_file.open(QIODevice::ReadOnly)) {
        std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "%s",
            qPrintable(tr("cannot read the file: %1").arg(m_file.errorString())));
        return CURLE_READ_ERROR;
    }
    setCommonOptions(freshConnection);
    const QString temporary = temporaryUploadName(job.name);
    const QByteArray url = target.fileUrl(temporary);
    CurlList after;
    if (target.isSftp()) {
        // SFTP's rename does not replace a file, so the old page goes first: for a moment the
        // name is missing, but never half written.
        after.append("*rm " + sftpArgument(target.sftpCommandPath(job.name)));
        after.append("rename " + sftpArgument(target.sftpCommandPath(temporary)) + ' '
            + sftpArgument(target.sftpCommandPath(job.name)));
    } else {
        after.append("RNFR " + temporary.toUtf8());
        after.append("RNTO " + job.name.toUtf8());
    }
    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, readData);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_file.size()));
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, after.get());
    const CURLcode code = curl_easy_perform(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, nullptr);
    if (m_readFailed && code != CURLE_OK) {
        std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "%s",
            qPrintable(tr("cannot read the file: %1").arg(m_file.errorString())));
        m_file.close();
        return CURLE_READ_ERROR;
    }
    m_file.close();
    return code;
}

CURLcode Worker::deleteOnce(const Job &job, bool freshConnection)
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

void Worker::removeTemporary(const QString &name)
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

QString Worker::reason(CURLcode code) const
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
            text += QStringLiteral(" (") + tr("the server said \"%1\"").arg(reply) + u')';
    }
    return text;
}

void Worker::finish(const Job &job, CURLcode code)
{
    const PublishOptions &options = *m_shared.options;
    const std::lock_guard lock(m_shared.mutex);
    if (code == CURLE_OK) {
        ++m_shared.filesDone;
        if (job.kind == Job::Upload) {
            ++m_shared.uploaded;
            m_shared.manifest->set(job.name, {m_sent, m_hash.result()});
        } else {
            ++m_shared.deleted;
            m_shared.manifest->remove(job.name);
        }
    } else if (code == CURLE_ABORTED_BY_CALLBACK && m_shared.cancelRequested()) {
        // Cancelled: neither sent nor failed.
    } else {
        ++m_shared.failed;
        const QString address = options.target.address();
        QString message;
        if (code == CURLE_LOGIN_DENIED && !m_shared.loggedIn)
            message = tr("The server at %1 refused the login of \"%2\": %3.")
                          .arg(address, options.target.user(), reason(code));
        else if (code == CURLE_PEER_FAILED_VERIFICATION)
            message = tr("Cannot trust the server at %1: %2.").arg(address, reason(code));
        else if (job.kind == Job::Upload)
            message = tr("Cannot upload \"%1\" to %2: %3.").arg(job.name, address, reason(code));
        else
            message = tr("Cannot delete \"%1\" from %2: %3.").arg(job.name, address, reason(code));
        m_shared.fail(job.name, message);
    }
    m_shared.changed.notify_all();
}

void Worker::run()
{
    const int attempts = std::max(1, m_shared.options->attempts);
    while (!m_shared.shouldStop()) {
        const size_t index = m_shared.nextJob.fetch_add(1);
        if (index >= m_shared.jobs.size())
            break;
        const Job &job = m_shared.jobs[index];
        if (job.kind == Job::Upload) {
            // Until it is whole on the server, the record does not claim it.
            const std::lock_guard lock(m_shared.mutex);
            m_shared.manifest->remove(job.name);
        }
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
            code = job.kind == Job::Upload ? uploadOnce(job, attempt > 0)
                                           : deleteOnce(job, attempt > 0);
            if (code == CURLE_OK) {
                m_shared.loggedIn = true;
                break;
            }
            const bool droppedLogin = code == CURLE_LOGIN_DENIED && m_shared.loggedIn;
            if ((isFinal(code) && !droppedLogin) || m_shared.shouldStop())
                break;
        }
        if (code == CURLE_ABORTED_BY_CALLBACK && job.kind == Job::Upload)
            removeTemporary(job.name);
        finish(job, code);
    }
}

std::once_flag curlStarted;

} // namespace

QString temporaryUploadName(const QString &fileName)
{
    const QByteArray digest
        = QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha256).toHex();
    return UploadPrefix + QString::fromLatin1(digest.left(24)) + QStringLiteral(".part");
}

PublishOutcome publishFolder(const QString &folder, const PublishOptions &options,
    PublishManifest &manifest, PublishObserver &observer, const std::atomic<bool> *stopRequested)
{
    std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    PublishOutcome outcome;
    const auto failBeforeStart = [&](const QString &message) {
        outcome.status = PublishStatus::Failed;
        outcome.message = message;
        observer.publishEnded();
        return outcome;
    };

    // The folder's regular files; the page writer's temporaries are not pages yet.
    std::vector<LocalFile> files;
    // An empty name would be the current folder, which nobody asked to publish.
    if (folder.isEmpty())
        return failBeforeStart(tr("There is no folder to publish: the save folder is empty."));
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return failBeforeStart(tr("Cannot read the folder \"%1\".").arg(folder));
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.startsWith(QLatin1String(FolderWriter::TemporaryPrefix)))
            continue;
        files.push_back({name, 0, {}, true, {}});
    }
    std::sort(files.begin(), files.end(),
        [](const LocalFile &a, const LocalFile &b) { return a.name < b.name; });
    for (const LocalFile &file : files) {
        if (hasControlCharacter(file.name))
            return failBeforeStart(tr("Cannot publish \"%1\": its name holds a control "
                                      "character, which FTP and SFTP commands cannot carry.")
                                       .arg(file.name));
    }

    // Hashing is most of the work of an upload with little to send: spread it over threads.
    {
        std::atomic<size_t> next {0};
        std::vector<std::thread> hashers;
        const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
        for (int t = 0; t < threads; ++t) {
            hashers.emplace_back([&] {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                QByteArray buffer(1 << 16, Qt::Uninitialized);
                for (size_t i = next++; i < files.size(); i = next++) {
                    LocalFile &file = files[i];
                    QFile input(dir.filePath(file.name));
                    if (!input.open(QIODevice::ReadOnly)) {
                        file.readable = false;
                        file.readError = input.errorString();
                        continue;
                    }
                    hash.reset();
                    qint64 read = 0;
                    while ((read = input.read(buffer.data(), buffer.size())) > 0) {
                        hash.addData(QByteArrayView(buffer.constData(), read));
                        file.size += read;
                    }
                    if (read < 0) {
                        file.readable = false;
                        file.readError = input.errorString();
                        continue;
                    }
                    file.sha256 = hash.result();
                }
            });
        }
        for (std::thread &hasher : hashers)
            hasher.join();
    }
    for (const LocalFile &file : files) {
        if (!file.readable)
            return failBeforeStart(
                tr("Cannot read \"%1\": %2.").arg(dir.filePath(file.name), file.readError));
    }

    Shared shared;
    shared.options = &options;
    shared.folder = &folder;
    shared.manifest = &manifest;
    shared.stopRequested = stopRequested;
    qint64 bytesToSend = 0;
    QSet<QString> present;
    for (const LocalFile &file : files) {
        present.insert(file.name);
        const bool known = manifest.contains(file.name)
            && manifest.entry(file.name) == PublishManifest::Entry {file.size, file.sha256};
        if (known) {
            ++outcome.unchanged;
        } else {
            shared.jobs.push_back({Job::Upload, file.name, file.size});
            bytesToSend += file.size;
        }
    }
    if (options.deleteRemoved) {
        QStringList gone;
        for (auto entry = manifest.entries().begin(); entry != manifest.entries().end(); ++entry) {
            if (!present.contains(entry.key()))
                gone.append(entry.key());
        }
        gone.sort();
        for (const QString &name : gone)
            shared.jobs.push_back({Job::Delete, name, 0});
    }

    const int total = int(shared.jobs.size());
    observer.publishStarted(total, bytesToSend);
    if (total > 0) {
        const int connections = std::clamp(options.connections, 1, std::max(1, total));
        std::vector<std::unique_ptr<Worker>> workers;
        std::vector<std::thread> threads;
        shared.workersRunning = connections;
        for (int c = 0; c < connections; ++c) {
            workers.push_back(std::make_unique<Worker>(shared));
            threads.emplace_back([&shared, worker = workers.back().get()] {
                worker->run();
                const std::lock_guard lock(shared.mutex);
                --shared.workersRunning;
                shared.changed.notify_all();
            });
        }
        // The record is saved now and then, so that even a killed program loses little.
        QElapsedTimer sinceSaved;
        sinceSaved.start();
        int shownFiles = -1;
        qint64 shownBytes = -1;
        for (;;) {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait_for(lock, std::chrono::milliseconds(100));
            const bool running = shared.workersRunning > 0;
            const int filesDone = shared.filesDone;
            lock.unlock();
            const qint64 bytesDone = shared.bytesDone.load();
            if (filesDone != shownFiles || bytesDone != shownBytes) {
                observer.publishProgress(filesDone, total, bytesDone, bytesToSend);
                shownFiles = filesDone;
                shownBytes = bytesDone;
            }
            if (!running)
                break;
            if (sinceSaved.elapsed() > 5000) {
                lock.lock();
                const PublishManifest snapshot = manifest;
                lock.unlock();
                snapshot.save();
                sinceSaved.restart();
            }
        }
        for (std::thread &thread : threads)
            thread.join();
    }

    outcome.uploaded = shared.uploaded;
    outcome.deleted = shared.deleted;
    outcome.failed = shared.failed;
    outcome.notTried = total - shared.filesDone - shared.failed;
    outcome.hostKeyProblem = shared.hostKeyProblem;
    outcome.hostKeyFingerprint = shared.hostKeyFingerprint;
    QString saveError;
    if (!manifest.save(&saveError))
        outcome.warnings.append(saveError);
    if (shared.failedFirst) {
        outcome.status = PublishStatus::Failed;
        outcome.failedFile = shared.failedFile;
        outcome.message = shared.failureMessage;
    } else if (shared.cancelRequested() && shared.filesDone < total) {
        outcome.status = PublishStatus::Cancelled;
        outcome.message
            = tr("Publishing was cancelled after %1 of %2 files.").arg(shared.filesDone).arg(total);
    }
    observer.publishEnded();
    return outcome;
}

} // namespace zelvaro
