// The parts of publishing that need no server: addresses, the record, host keys, the listing.
#include "SiteSwap.h"

#include "common/TestFiles.h"
#include "publish/FolderPublisher.h"
#include "publish/KnownHosts.h"
#include "publish/LocalFolder.h"
#include "publish/PublishManifest.h"
#include "publish/PublishObserver.h"
#include "publish/PublishSummary.h"
#include "publish/PublishTarget.h"
#include "publish/ServerListing.h"
#include "publish/UploadPlan.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

namespace {

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

int makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData());
}

const QByteArray PageBytes = "<html><body><p>A page.</p></body></html>\n";
const QByteArray ScriptBytes = "<?php echo 'a script'; ?>\n";

} // namespace

class TestPublishParts : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
    void fileUrlsAndCommandPaths_data();
    void fileUrlsAndCommandPaths();
    void plainFtpIsWarnedAbout();
    void recordKeepsSizesAndHashes();
    void recordOfAnotherTargetOrDamagedIsEmpty_data();
    void recordOfAnotherTargetOrDamagedIsEmpty();
    void fingerprintIsWhatSshKeygenShows();
    void hostPatternNamesThePortOffTheUsualOne();
    void temporaryNamesAreHiddenAndStable();
    void missingFolderFailsBeforeConnecting_data();
    void missingFolderFailsBeforeConnecting();
    void listingLeavesOutLinksAndWhatIsNoFile();
    void summariesKeepWhatTheyQuote();
    void serverListingIsRead_data();
    void serverListingIsRead();
    void serverTimesAgreeAsFarAsTheCoarserShows();
    void fileSwappedAfterListingIsNeverRead_data() { swapTable(); }
    void fileSwappedAfterListingIsNeverRead();

private:
    void swapTable();
};

void TestPublishParts::addresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    QTest::newRow("sftp with a port and a folder") << "sftp://ann@example.org:2222/var/www"
                                                   << "sftp://ann@example.org:2222/var/www/"
                                                   << "";
    QTest::newRow("sftp home folder") << "sftp://ann@example.org/~/site/"
                                      << "sftp://ann@example.org/~/site/"
                                      << "";
    QTest::newRow("ftps without a folder") << "ftps://bob@host"
                                           << "ftps://bob@host/"
                                           << "";
    QTest::newRow("scheme in capitals") << "FTP://bob@host/htdocs"
                                        << "ftp://bob@host/htdocs/"
                                        << "";
    QTest::newRow("blanks around are dropped") << "  ftp://bob@host/a  "
                                               << "ftp://bob@host/a/"
                                               << "";
    QTest::newRow("a password is refused")
        << "sftp://ann:secret@example.org/www"
        << ""
        << "Take the password out of the publish address: an address is stored and shown, a "
           "password never is.";
    QTest::newRow("a password in an address of another kind is refused first")
        << "http://ann:secret@example.org/"
        << ""
        << "Take the password out of the publish address: an address is stored and shown, a "
           "password never is.";
    QTest::newRow("a password in an address without a host is refused first")
        << "sftp://ann:secret@"
        << ""
        << "Take the password out of the publish address: an address is stored and shown, a "
           "password never is.";
    QTest::newRow("an empty password is no password") << "sftp://ann:@example.org/www"
                                                      << "sftp://ann@example.org/www/"
                                                      << "";
    QTest::newRow("a colon after the host is a port, not a password")
        << "sftp://example.org:x/"
        << ""
        << "\"sftp://example.org:x/\" is not an address like sftp://user@host/folder.";
    QTest::newRow("no user") << "sftp://example.org/www"
                             << ""
                             << "The publish address names no user: write it as "
                                "sftp://user@example.org/folder.";
    QTest::newRow("another scheme")
        << "http://ann@example.org/"
        << ""
        << "Cannot publish to \"http://ann@example.org/\": use sftp://, "
           "ftps:// or ftp://.";
    QTest::newRow("no host") << "sftp:///www"
                             << ""
                             << "\"sftp:///www\" is not an address like sftp://user@host/folder.";
    QTest::newRow("empty") << ""
                           << ""
                           << "The publish address is empty.";
    QTest::newRow("a password holding '/' is refused, and not shown")
        << "sftp://ann:se/cr@t@example.org/www"
        << ""
        << "Take the password out of the publish address: an address is stored and shown, a "
           "password never is.";
    QTest::newRow("a port and an '@' in the folder are no password")
        << "sftp://ann@example.org:2222/a@b/"
        << "sftp://ann@example.org:2222/a@b/"
        << "";
    QTest::newRow("a line break in the folder")
        << "sftp://ann@example.org/www%0aevil/"
        << ""
        << "The address \"sftp://ann@example.org/www%0aevil/\" holds a control character, such "
           "as a line break, in its user or folder: a name on the server cannot.";
    QTest::newRow("a carriage return in the user, which would end an FTP command")
        << "ftp://bob%0d@host/"
        << ""
        << "The address \"ftp://bob%0d@host/\" holds a control character, such as a line break, "
           "in its user or folder: a name on the server cannot.";
    QTest::newRow("a tab in the folder")
        << "ftps://bob@host/a%09b/"
        << ""
        << "The address \"ftps://bob@host/a%09b/\" holds a control character, such as a line "
           "break, in its user or folder: a name on the server cannot.";
    QTest::newRow("a parent folder step") << "ftp://bob@host/a/../b"
                                          << ""
                                          << "The folder of \"ftp://bob@host/a/../b\" cannot hold "
                                             "\".\" or \"..\".";
}

void TestPublishParts::addresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, address);
    QFETCH(QString, error);
    QString why;
    const std::optional<PublishTarget> target = PublishTarget::parse(typed, &why);
    QCOMPARE(target ? target->address() : QString(), address);
    QCOMPARE(why, error);
}

void TestPublishParts::fileUrlsAndCommandPaths_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QString>("commandPath");
    QTest::newRow("sftp absolute folder, port 22 spelled out")
        << "sftp://ann@h/var/www"
        << "a b.html" << QByteArray("sftp://h:22/var/www/a%20b.html") << "/var/www/a b.html";
    QTest::newRow("sftp home folder is relative in commands")
        << "sftp://ann@h:2022/~/site"
        << "x.html" << QByteArray("sftp://h:2022/~/site/x.html") << "site/x.html";
    QTest::newRow("ftps travels as ftp with TLS required")
        << "ftps://bob@h/htdocs"
        << "%.html" << QByteArray("ftp://h:21/htdocs/%25.html") << "/htdocs/%.html";
    QTest::newRow("a question mark is part of the name")
        << "ftp://bob@h/"
        << "a?b#c.html" << QByteArray("ftp://h:21/a%3Fb%23c.html") << "/a?b#c.html";
}

void TestPublishParts::fileUrlsAndCommandPaths()
{
    QFETCH(QString, address);
    QFETCH(QString, file);
    QFETCH(QByteArray, url);
    QFETCH(QString, commandPath);
    QString error;
    const std::optional<PublishTarget> target = PublishTarget::parse(address, &error);
    QVERIFY2(target, qPrintable(error));
    QCOMPARE(target->fileUrl(file), url);
    QCOMPARE(target->sftpCommandPath(file), commandPath);
}

void TestPublishParts::plainFtpIsWarnedAbout()
{
    QString error;
    QCOMPARE(PublishTarget::parse("ftp://bob@h/", &error)->plainTextWarning(),
        "Warning: ftp:// sends the password and the pages unencrypted; use ftps:// or sftp:// "
        "where the host offers it.");
    QCOMPARE(PublishTarget::parse("ftps://bob@h/", &error)->plainTextWarning(), QString());
    QCOMPARE(PublishTarget::parse("sftp://bob@h/", &error)->plainTextWarning(), QString());
}

void TestPublishParts::recordKeepsSizesAndHashes()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("records/publish");
    PublishManifest written(folder, "sftp://ann@h/www/");
    const PublishManifest::Entry entry {14000, QByteArray(32, '\x5a'), {1766059200, 60}};
    written.set("a.html", entry);
    written.set("b \"quoted\".html", {0, QByteArray(32, '\0'), {}});
    QString error;
    QVERIFY2(written.save(&error), qPrintable(error));
    // Named by the address's hash, so any address makes a safe file name.
    QCOMPARE(QFileInfo(written.fileName()).path(), folder);
    QVERIFY(QFileInfo(written.fileName()).fileName().endsWith(".json"));
    QVERIFY(!written.fileName().contains("ann"));

    PublishManifest read(folder, "sftp://ann@h/www/");
    QVERIFY2(read.load(&error), qPrintable(error));
    QCOMPARE(read.entries(), written.entries());

    PublishManifest other(folder, "sftp://ann@h/other/");
    QVERIFY(other.load(&error));
    QVERIFY(other.entries().isEmpty());
    QVERIFY(other.fileName() != written.fileName());
}

void TestPublishParts::recordOfAnotherTargetOrDamagedIsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("not JSON") << QByteArray("{\"target\": ") << false << QStringList();
    QTest::newRow("another target's record")
        << QByteArray("{\"target\":\"ftp://x@y/\",\"files\":[]}") << false << QStringList();
    const QByteArray hash(64, 'f');
    QTest::newRow("an entry with a short hash is dropped")
        << "{\"target\":\"ftp://bob@h/\",\"files\":[{\"name\":\"a\",\"size\":1,\"sha256\":\"ab\"},"
           "{\"name\":\"b\",\"size\":2,\"sha256\":\""
            + hash + "\"}]}"
        << true << QStringList({"b"});
    QTest::newRow("an entry with a negative size is dropped")
        << "{\"target\":\"ftp://bob@h/\",\"files\":[{\"name\":\"a\",\"size\":-1,\"sha256\":\""
            + hash + "\"}]}"
        << true << QStringList();
    QTest::newRow("an entry without a name is dropped")
        << "{\"target\":\"ftp://bob@h/\",\"files\":[{\"size\":1,\"sha256\":\"" + hash + "\"}]}"
        << true << QStringList();
}

void TestPublishParts::recordOfAnotherTargetOrDamagedIsEmpty()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    PublishManifest manifest(dir.path(), "ftp://bob@h/");
    writeFile(manifest.fileName(), content);
    QString error;
    QCOMPARE(manifest.load(&error), loads);
    QCOMPARE(error.isEmpty(), loads);
    QStringList keys = manifest.entries().keys();
    keys.sort();
    QCOMPARE(keys, names);
}

void TestPublishParts::fingerprintIsWhatSshKeygenShows()
{
    QTemporaryDir dir;
    const QString key = dir.filePath("key");
    QCOMPARE(QProcess::execute("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", key}), 0);
    const QList<QByteArray> fields = readFile(key + ".pub").split(' ');
    QProcess keygen;
    keygen.start("ssh-keygen", {"-l", "-E", "sha256", "-f", key + ".pub"});
    QVERIFY(keygen.waitForFinished());
    const QByteArray shown = keygen.readAllStandardOutput().split(' ').value(1);
    QCOMPARE(KnownHosts::fingerprint(QByteArray::fromBase64(fields.value(1))),
        QString::fromLatin1(shown));
}

void TestPublishParts::hostPatternNamesThePortOffTheUsualOne()
{
    QCOMPARE(KnownHosts::hostPattern("example.org", 22), "example.org");
    QCOMPARE(KnownHosts::hostPattern("example.org", 2222), "[example.org]:2222");
}

void TestPublishParts::temporaryNamesAreHiddenAndStable()
{
    const QString name = temporaryUploadName("page.html");
    QCOMPARE(name, temporaryUploadName("page.html"));
    QVERIFY(name != temporaryUploadName("page2.html"));
    QVERIFY(name.startsWith(".zelvaro-upload-"));
    QVERIFY(name.endsWith(".part"));
    // Short whatever the page's name, so a long name still fits the server's limit.
    QCOMPARE(temporaryUploadName(QString(250, u'x')).size(), name.size());
}

void TestPublishParts::missingFolderFailsBeforeConnecting_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("a folder that is not there") << "{tmp}/none"
                                                << "Cannot read the folder \"{tmp}/none\".";
    QTest::newRow("no folder at all, not the current one")
        << ""
        << "There is no folder to publish: the save folder is empty.";
}

void TestPublishParts::missingFolderFailsBeforeConnecting()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QTemporaryDir dir;
    folder.replace("{tmp}", dir.path());
    message.replace("{tmp}", dir.path());
    PublishOptions options;
    QString error;
    // Port 1 on localhost: nothing would answer, and nothing is asked.
    options.target = *PublishTarget::parse("ftp://bob@127.0.0.1:1/", &error);
    PublishManifest manifest(dir.path(), options.target.address());
    PublishObserver observer;
    const PublishOutcome outcome = publishFolder(folder, options, manifest, observer);
    QCOMPARE(outcome.status, PublishStatus::Failed);
    QCOMPARE(outcome.message, message);
}

void TestPublishParts::listingLeavesOutLinksAndWhatIsNoFile()
{
    QTemporaryDir dir;
    const QString site = makeDir(dir.filePath("site"));
    writeFile(site + "/page.html", PageBytes);
    writeFile(site + "/.htaccess", "Options -Indexes\n");
    writeFile(site + "/.zelvaro-4242-0.html", "half written");
    makeDir(site + "/images");
    const QString outside = writeFile(dir.filePath("outside/shadow"), outsideBytes());
    QCOMPARE(makeLink(outside, site + "/linked.html"), 0);
    QCOMPARE(makeLink("page.html", site + "/alias.html"), 0);
    QCOMPARE(makeLink(dir.filePath("outside"), site + "/linked-folder"), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(site + "/pipe").constData(), 0644), 0);

    const LocalFolder local = readLocalFolder(site);
    QCOMPARE(local.refusal, QString());
    QStringList names;
    for (const LocalFile &file : local.files) {
        QVERIFY(!file.skipped);
        names.append(file.name);
    }
    QCOMPARE(names, QStringList({".htaccess", "page.html"}));
    const LocalFile &page = local.files[1];
    QCOMPARE(page.sha256, sha256(PageBytes));
    struct stat status
    {
    };
    QCOMPARE(::lstat(QFile::encodeName(site + "/page.html").constData(), &status), 0);
    QCOMPARE(page.identity, FileIdentity({quint64(status.st_dev), quint64(status.st_ino)}));
}

void TestPublishParts::summariesKeepWhatTheyQuote()
{
    PublishOutcome outcome;
    outcome.uploaded = 3;
    outcome.changedOnServer = 1;
    outcome.unchanged = 2;
    outcome.deleted = 1;
    outcome.failed = 4;
    // What a second arg() would fill in if the address went in first.
    QCOMPARE(completedSummary(outcome, "ftp://bob@host/%4 %1/"),
        "Published to ftp://bob@host/%4 %1/: 3 uploaded, 2 unchanged, 1 deleted. 1 changed on the "
        "server, sent again.");
    QCOMPARE(incompleteSummary(outcome), "3 uploaded, 2 unchanged, 1 deleted, 4 failed.");
    outcome.changedOnServer = 0;
    QCOMPARE(completedSummary(outcome, "sftp://ann@h/%2/"),
        "Published to sftp://ann@h/%2/: 3 uploaded, 2 unchanged, 1 deleted.");
}

void TestPublishParts::serverListingIsRead_data()
{
    QTest::addColumn<QByteArray>("listing");
    // "name size time precision" for each regular file, by name; or "unread".
    QTest::addColumn<QString>("expected");
    QTest::newRow("sftp: OpenSSH's lines, the dot folders left out")
        << QByteArray("-rw-r--r--    1 zvtest-key root            4 Dec 18 11:59 b c.html\n"
                      "lrwxrwxrwx    1 zvtest-key root            6 Dec 18 11:59 l.html -> a.html\n"
                      "-rw-r--r--    1 zvtest-key root            6 Jan  2  2020 a.html\n"
                      "drwxr-xr-x    2 zvtest-key root         4096 Dec 18 11:59 .\n")
        << "a.html 6 2020-01-02T00:00:00Z 86400|b c.html 4 2026-12-18T11:59:00Z 60";
    QTest::newRow("ftp: vsftpd's lines, with numeric owners and line ends of CR LF")
        << QByteArray("-rw-r--r--    1 995      0               6 Jan 02  2020 a.html\r\n"
                      "-rw-r--r--    1 995      0           14040 Jun 30 23:05 page.html\r\n")
        << "a.html 6 2020-01-02T00:00:00Z 86400|page.html 14040 2026-06-30T23:05:00Z 60";
    QTest::newRow("a date without its year later than now is of last year") << QByteArray(
        "-rw-r--r-- 1 u g 10 Dec 31 23:59 late.html\n") << "late.html 10 2025-12-31T23:59:00Z 60";
    QTest::newRow("a name with leading and inner blanks keeps them")
        << QByteArray("-rw-r--r-- 1 u g 3 Dec 18 11:59  two  blanks.html\n")
        << " two  blanks.html 3 2026-12-18T11:59:00Z 60";
    QTest::newRow("a month this program does not know: the size alone")
        << QByteArray("-rw-r--r-- 1 u g 3 Dez 18 11:59 a.html\n") << "a.html 3 unknown";
    QTest::newRow("an empty folder") << QByteArray("") << "";
    QTest::newRow("\"total\" and a folder only")
        << QByteArray("total 0\ndrwx------ 2 u g 6 Dec 1 10:00 sub\n") << "";
    QTest::newRow("a listing of another form is not read")
        << QByteArray("12-18-26  11:59AM                 4 a.html\r\n") << "unread";
}

void TestPublishParts::serverListingIsRead()
{
    QFETCH(QByteArray, listing);
    QFETCH(QString, expected);
    const ServerFolder folder
        = readServerListing(listing, QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC));
    if (folder.state == ServerFolder::State::Unread) {
        QCOMPARE(QStringLiteral("unread"), expected);
        return;
    }
    QCOMPARE(folder.state, ServerFolder::State::Listed);
    QStringList files;
    for (auto file = folder.files.cbegin(); file != folder.files.cend(); ++file) {
        const QString time = file->time.isKnown()
            ? QDateTime::fromSecsSinceEpoch(file->time.seconds, Qt::UTC).toString(Qt::ISODate)
                + u' ' + QString::number(file->time.precision)
            : QStringLiteral("unknown");
        files.append(file.key() + u' ' + QString::number(file->size) + u' ' + time);
    }
    files.sort();
    QCOMPARE(files.join(u'|'), expected);
}

void TestPublishParts::serverTimesAgreeAsFarAsTheCoarserShows()
{
    const qint64 noon = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const ServerTime minute {noon, 60};
    QVERIFY(minute.agreesWith({noon, 60}));
    QVERIFY(!minute.agreesWith({noon + 60, 60}));
    // Half a year on, a listing shows the day alone.
    QVERIFY(minute.agreesWith({noon - 12 * 3600, 86400}));
    QVERIFY(!minute.agreesWith({noon - 36 * 3600, 86400}));
    QVERIFY(minute.agreesWith({}));
    QVERIFY(ServerTime {}.agreesWith(minute));
}

void TestPublishParts::swapTable()
{
    QTest::addColumn<SiteSwap>("swap");
    QTest::addColumn<bool>("skipped");
    QTest::newRow("a page swapped for a link to a file outside the folder")
        << SiteSwap::LinkOutside << true;
    QTest::newRow("a page swapped for a hard link to a file outside the folder")
        << SiteSwap::HardLinkOutside << true;
    QTest::newRow("a page replaced by a copy of itself, another file")
        << SiteSwap::OtherFile << true;
    QTest::newRow("a page swapped for a FIFO nobody writes") << SiteSwap::Fifo << true;
    QTest::newRow("a page removed") << SiteSwap::Removed << true;
    QTest::newRow("the folder swapped for a link to another folder")
        << SiteSwap::FolderForLink << false;
}

void TestPublishParts::fileSwappedAfterListingIsNeverRead()
{
    QFETCH(SiteSwap, swap);
    QFETCH(bool, skipped);
    QTemporaryDir dir;
    const QString site = makeDir(dir.filePath("site"));
    writeFile(site + "/a.html", PageBytes);
    writeFile(site + "/z.php", ScriptBytes);

    LocalFolder local = listLocalFolder(site);
    QCOMPARE(local.refusal, QString());
    // What another user's process may do between the listing and the reading.
    const QString error = swapInSite(swap, site, "z.php");
    QVERIFY2(error.isEmpty(), qPrintable(error));
    hashLocalFiles(local);
    QCOMPARE(local.refusal, QString());
    QCOMPARE(local.files.size(), size_t(2));
    const LocalFile &page = local.files[0];
    const LocalFile &script = local.files[1];
    QCOMPARE(page.name, "a.html");
    QVERIFY(!page.skipped);
    QCOMPARE(page.sha256, sha256(PageBytes));
    QCOMPARE(script.name, "z.php");
    QCOMPARE(script.skipped, skipped);
    // A skipped file is not read at all; one read is the file listed, never what lies outside.
    QCOMPARE(script.sha256, skipped ? QByteArray() : sha256(ScriptBytes));
    QCOMPARE(script.size, skipped ? 0 : ScriptBytes.size());

    // Neither sent nor deleted from the server, where the record says an older one lies.
    PublishManifest manifest(dir.filePath("records"), "ftp://bob@h/");
    manifest.set("z.php", {3, sha256("old"), {}});
    QStringList jobs;
    for (const UploadJob &job :
        planUpload(local.files, manifest, ServerFolder {}, true, false).jobs)
        jobs.append((job.kind == UploadJob::Upload ? "send " : "delete ") + job.name);
    QCOMPARE(
        jobs, skipped ? QStringList({"send a.html"}) : QStringList({"send a.html", "send z.php"}));
}

QTEST_GUILESS_MAIN(TestPublishParts)
#include "tst_publish_parts.moc"
