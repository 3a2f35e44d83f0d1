// The parts of publishing that need no server: addresses, the record, host keys, the listing.
#include "SiteSwap.h"

#include "common/TestFiles.h"
#include "publish/FolderPublisher.h"
#include "publish/KnownHosts.h"
#include "publish/LocalFolder.h"
#include "publish/PublishManifest.h"
#include "publish/PublishObserver.h"
#include "publish/PublishTarget.h"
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
    void fileSwappedAfterListingIsNeverRead_data() { swapTable(true); }
    void fileSwappedAfterListingIsNeverRead();
    void fileSwappedBeforeSendingIsSkippedAndNamed_data() { swapTable(false); }
    void fileSwappedBeforeSendingIsSkippedAndNamed();

private:
    void swapTable(bool withFolder);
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
    const PublishManifest::Entry entry {14000, QByteArray(32, '\x5a')};
    written.set("a.html", entry);
    written.set("b \"quoted\".html", {0, QByteArray(32, '\0')});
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

void TestPublishParts::swapTable(bool withFolder)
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
    if (withFolder)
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
    manifest.set("z.php", {3, sha256("old")});
    QStringList jobs;
    for (const UploadJob &job : planUpload(local.files, manifest, true).jobs)
        jobs.append((job.kind == UploadJob::Upload ? "send " : "delete ") + job.name);
    QCOMPARE(
        jobs, skipped ? QStringList({"send a.html"}) : QStringList({"send a.html", "send z.php"}));
}

void TestPublishParts::fileSwappedBeforeSendingIsSkippedAndNamed()
{
    QFETCH(SiteSwap, swap);
    QTemporaryDir dir;
    const QString site = makeDir(dir.filePath("site"));
    writeFile(site + "/a.html", PageBytes);
    writeFile(site + "/z.php", ScriptBytes);
    PublishOptions options;
    QString error;
    // Port 1 on localhost: nothing answers, so an upload that tried to connect would fail.
    options.target = *PublishTarget::parse("ftp://bob@127.0.0.1:1/", &error);
    // a.html is on the server as it is here; z.php changed since the last upload.
    const QString records = dir.filePath("records");
    PublishManifest manifest(records, options.target.address());
    manifest.set("a.html", {PageBytes.size(), sha256(PageBytes)});
    const PublishManifest::Entry older {3, sha256("old")};
    manifest.set("z.php", older);

    SwappingObserver observer(swap, site, "z.php");
    const PublishOutcome outcome = publishFolder(site, options, manifest, observer);
    QVERIFY2(observer.error.isEmpty(), qPrintable(observer.error));
    QCOMPARE(outcome.message, QString());
    QCOMPARE(outcome.status, PublishStatus::Completed);
    QCOMPARE(outcome.uploaded, 0);
    QCOMPARE(outcome.unchanged, 1);
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(outcome.notTried, 0);
    QCOMPARE(outcome.warnings,
        QStringList({"Skipped \"z.php\": it changed between listing and upload."}));
    // The server still holds what the record says: the entry stays as it was.
    PublishManifest saved(records, options.target.address());
    QVERIFY(saved.load(&error));
    QCOMPARE(saved.entries().size(), 2);
    QCOMPARE(saved.entry("z.php"), older);
}

QTEST_GUILESS_MAIN(TestPublishParts)
#include "tst_publish_parts.moc"
