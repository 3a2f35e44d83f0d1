// The server's folder checked against the record of the last upload, against the real servers
// scripts/test-servers.sh starts: what changed there is sent again, never deleted.
#include "TestServers.h"

#include "common/TestFiles.h"
#include "publish/FolderPublisher.h"
#include "publish/PublishManifest.h"
#include "publish/PublishObserver.h"
#include "publish/PublishSummary.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

using namespace zelvaro;
using namespace zelvaro::test;

// Publishes a small site to real SFTP, FTPS and FTP servers, changes the server's folder directly
// on disk, and checks what the next upload makes of it. The manifest is loaded afresh for each
// upload, so what one upload learned reaches the next through the records folder in the scratch
// directory. Outcomes are flattened to one line of text and compared whole. The scratch directory
// is renewed before each row and the server folders are removed after it, so no row starts with
// another's records or pages.
Q_DECLARE_METATYPE(TestServers::Login)

namespace {

using Login = TestServers::Login;

// What happens to the server's folder behind the program's back.
enum class ServerChange {
    // A page rewritten there with other bytes of another size.
    EditedToAnotherSize,
    // A page rewritten there with as many bytes, and its time set back.
    EditedToTheSameSize,
    // A page removed there.
    PageRemoved,
    // The whole folder removed there.
    FolderRemoved,
};

// Puts the status and all five counts on one line, so a single comparison checks them together and
// a failure shows the whole outcome. A status that is neither Completed nor Failed reads as
// "cancelled".
QString describe(const PublishOutcome &outcome)
{
    const char *status = outcome.status == PublishStatus::Completed ? "completed"
        : outcome.status == PublishStatus::Failed                   ? "failed"
                                                                    : "cancelled";
    return QStringLiteral("%1 uploaded %2 changed-on-server %3 unchanged %4 deleted %5 failed %6")
        .arg(QLatin1String(status), QString::number(outcome.uploaded),
            QString::number(outcome.changedOnServer), QString::number(outcome.unchanged),
            QString::number(outcome.deleted), QString::number(outcome.failed));
}

// Sets a file's time well into the past, as an edit that kept the size may leave it.
void setOldTime(const QString &path)
{
    const utimbuf old {1577934000, 1577934000}; // 2 January 2020
    // A failed comparison here returns from this helper only: the test is marked as failed, but
    // its caller goes on.
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &old), 0);
}

} // namespace

// Has to stand outside the unnamed namespace, because the macro specialises a Qt template, and
// before the first addColumn() or QFETCH that uses the type.
Q_DECLARE_METATYPE(ServerChange)

class TestPublishCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_servers = TestServers::find(); }
    void init();
    void cleanup() { m_servers.removeServerFolders(); }

    void changeOnTheServerIsSentAgain_data();
    void changeOnTheServerIsSentAgain();
    void fullSendsEveryFile_data() { protocolTable(); }
    void fullSendsEveryFile();
    void deleteKeepsWhatChangedOnTheServer_data();
    void deleteKeepsWhatChangedOnTheServer();
    void refusedListingFailsWithTheServersWords_data();
    void refusedListingFailsWithTheServersWords();

private:
    void protocolTable();
    PublishOutcome publish(const PublishOptions &options);
    QString userOf(Login login) const;

    TestServers m_servers;
    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_site;
};

void TestPublishCheck::init()
{
    ZELVARO_REQUIRE_TEST_SERVERS(m_servers);
    // Assigning the new folder deletes the previous row's. Were the old records kept, the first
    // upload of a row could find pages already recorded and miss its expected "unchanged 0".
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    m_site = makeDir(m_scratch->filePath(QStringLiteral("site")));
}

void TestPublishCheck::protocolTable()
{
    QTest::addColumn<Login>("login");
    QTest::newRow("sftp") << Login::SftpKey;
    QTest::newRow("ftps") << Login::Ftps;
    QTest::newRow("ftp") << Login::Ftp;
}

// Stands for one separate run of the program: the manifest lives only for this call. Nothing here
// saves it, so a test's second upload relies on the record having reached the records folder by
// the time this returns. The manifest is opened for the target's address, and has to be loaded
// before publishFolder() compares anything with it.
PublishOutcome TestPublishCheck::publish(const PublishOptions &options)
{
    PublishManifest manifest(
        m_scratch->filePath(QStringLiteral("records")), options.target.address());
    manifest.load();
    PublishObserver quiet;
    return publishFolder(m_site, options, manifest, quiet);
}

// Key logins run as a user of their own on the server; every other login shares the password user.
// The refused-listing test needs the name to hand the folder over to the right one.
QString TestPublishCheck::userOf(Login login) const
{
    return m_servers.value(
        login == Login::SftpKey ? "ZELVARO_TEST_KEY_USER" : "ZELVARO_TEST_PASSWORD_USER");
}

// Three protocols times four changes make twelve rows. The last column is how many of the three
// pages must be sent again: 1 when a single page was touched, 3 when the folder is gone.
void TestPublishCheck::changeOnTheServerIsSentAgain_data()
{
    QTest::addColumn<Login>("login");
    QTest::addColumn<ServerChange>("change");
    QTest::addColumn<int>("changed");
    const std::pair<const char *, Login> protocols[]
        = {{"sftp", Login::SftpKey}, {"ftps", Login::Ftps}, {"ftp", Login::Ftp}};
    for (const auto &[name, login] : protocols) {
        QTest::addRow("%s: a page edited there to another size", name)
            << login << ServerChange::EditedToAnotherSize << 1;
        QTest::addRow("%s: a page edited there to the same size, its time another", name)
            << login << ServerChange::EditedToTheSameSize << 1;
        QTest::addRow("%s: a page removed there", name) << login << ServerChange::PageRemoved << 1;
        QTest::addRow("%s: the whole folder removed there", name)
            << login << ServerChange::FolderRemoved << 3;
    }
}

// Uploads three times: first everything, then after the change on the server, then once more with
// nothing changed. The last one shows that the second brought the record up to date; otherwise the
// same pages would be sent at each upload.
void TestPublishCheck::changeOnTheServerIsSentAgain()
{
    QFETCH(Login, login);
    QFETCH(ServerChange, change);
    QFETCH(int, changed);
    QString server;
    const PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    writeFile(m_site + QStringLiteral("/a.html"), "<p>a</p>\n");
    writeFile(m_site + QStringLiteral("/b.php"), "<?php echo 'b'; ?>\n");
    writeFile(m_site + QStringLiteral("/c.html"), "<p>c</p>\n");
    QCOMPARE(describe(publish(options)),
        "completed uploaded 3 changed-on-server 0 unchanged 0 deleted 0 failed 0");

    // options() filled in where the server keeps the folder on this machine, so the page can be
    // changed on disk without going through the protocol or the record.
    const QString page = server + QStringLiteral("/b.php");
    switch (change) {
    case ServerChange::EditedToAnotherSize:
        writeFile(page, "<?php echo 'edited there'; ?>\n");
        break;
    case ServerChange::EditedToTheSameSize:
        // 'B' for 'b' keeps the byte count, leaving only the time to tell the edit. The write
        // might fall in the same second as the upload, so the time is moved far back to make the
        // difference certain.
        writeFile(page, "<?php echo 'B'; ?>\n");
        setOldTime(page);
        break;
    case ServerChange::PageRemoved:
        QVERIFY(QFile::remove(page));
        break;
    case ServerChange::FolderRemoved:
        QVERIFY(QDir(server).removeRecursively());
        break;
    }
    const PublishOutcome again = publish(options);
    // A page sent again counts both as uploaded and as changed on the server. With one page
    // touched this reads 1, 1 and 2 unchanged; with the folder removed, 3, 3 and 0.
    QCOMPARE(describe(again),
        QStringLiteral("completed uploaded %1 changed-on-server %1 unchanged %2 deleted 0 failed 0")
            .arg(QString::number(changed), QString::number(3 - changed)));
    QCOMPARE(completedSummary(again, options.target.address()),
        QStringLiteral("Published to %1: %2 uploaded, %3 unchanged, 0 deleted. %2 changed on the "
                       "server, sent again.")
            .arg(options.target.address(), QString::number(changed), QString::number(3 - changed)));
    // Names and contents must match, so the page edited on the server has been overwritten with
    // the site's own.
    QCOMPARE(filesIn(server), filesIn(m_site));

    // What was sent again is recorded as the server now holds it.
    QCOMPARE(describe(publish(options)),
        "completed uploaded 0 changed-on-server 0 unchanged 3 deleted 0 failed 0");
}

// Shows both sides of the comparison by listing: an edit that keeps size and time goes unnoticed
// by an ordinary upload, and sendAll overwrites it all the same.
void TestPublishCheck::fullSendsEveryFile()
{
    QFETCH(Login, login);
    QString server;
    PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    writeFile(m_site + QStringLiteral("/a.html"), "<p>a</p>\n");
    writeFile(m_site + QStringLiteral("/b.html"), "<p>b</p>\n");
    QCOMPARE(describe(publish(options)),
        "completed uploaded 2 changed-on-server 0 unchanged 0 deleted 0 failed 0");
    // An edit the listing cannot see: as many bytes, and the time put back.
    const QString page = server + QStringLiteral("/a.html");
    // The word struct is needed, since the function stat() hides the type of the same name.
    struct stat before
    {
    };
    QCOMPARE(::stat(QFile::encodeName(page).constData(), &before), 0);
    writeFile(page, "<p>A</p>\n");
    // Read before the write, which would move the time. utimbuf holds whole seconds, so any
    // fraction is lost, and the 2 unchanged expected next hold only if times are not compared more
    // finely than that.
    const utimbuf kept {before.st_atime, before.st_mtime};
    QCOMPARE(::utime(QFile::encodeName(page).constData(), &kept), 0);
    QCOMPARE(describe(publish(options)),
        "completed uploaded 0 changed-on-server 0 unchanged 2 deleted 0 failed 0");
    QCOMPARE(readFile(page), "<p>A</p>\n");

    options.sendAll = true;
    // The edited page is not counted as changed on the server here: under sendAll both files are
    // plain uploads.
    QCOMPARE(describe(publish(options)),
        "completed uploaded 2 changed-on-server 0 unchanged 0 deleted 0 failed 0");
    QCOMPARE(filesIn(server), filesIn(m_site));
}

void TestPublishCheck::deleteKeepsWhatChangedOnTheServer_data()
{
    QTest::addColumn<Login>("login");
    QTest::addColumn<bool>("sameSize");
    const std::pair<const char *, Login> protocols[]
        = {{"sftp", Login::SftpKey}, {"ftps", Login::Ftps}, {"ftp", Login::Ftp}};
    for (const auto &[name, login] : protocols) {
        QTest::addRow("%s: another file of another size put there", name) << login << false;
        QTest::addRow("%s: another file of the same size put there, its time another", name)
            << login << true;
    }
}

void TestPublishCheck::deleteKeepsWhatChangedOnTheServer()
{
    QFETCH(Login, login);
    QFETCH(bool, sameSize);
    QString server;
    PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    // Already set for the first upload, where it has no effect: nothing is recorded yet, so
    // nothing can be missing from the site.
    options.deleteRemoved = true;
    writeFile(m_site + QStringLiteral("/a.html"), "<p>a</p>\n");
    writeFile(m_site + QStringLiteral("/x.php"), "<?php echo 'x'; ?>\n");
    writeFile(m_site + QStringLiteral("/y.html"), "<p>y</p>\n");
    QCOMPARE(describe(publish(options)),
        "completed uploaded 3 changed-on-server 0 unchanged 0 deleted 0 failed 0");

    // Someone else's x.php now, put in place of the one uploaded; y.html is still ours.
    const QByteArray theirs
        = sameSize ? "<?php echo 'X'; ?>\n" : "<?php include 'theirs.php'; ?>\n";
    QVERIFY(QFile::remove(server + QStringLiteral("/x.php")));
    writeFile(server + QStringLiteral("/x.php"), theirs);
    if (sameSize)
        setOldTime(server + QStringLiteral("/x.php"));
    QVERIFY(QFile::remove(m_site + QStringLiteral("/x.php")));
    QVERIFY(QFile::remove(m_site + QStringLiteral("/y.html")));

    const PublishOutcome outcome = publish(options);
    // Of the three recorded files, a.html is unchanged, y.html is deleted and x.php is kept. The
    // kept one is in none of the counts, not even as failed; only the warning tells of it.
    QCOMPARE(describe(outcome),
        "completed uploaded 0 changed-on-server 0 unchanged 1 deleted 1 failed 0");
    QCOMPARE(outcome.warnings,
        QStringList({"Kept \"x.php\" on the server: it changed since it was uploaded."}));
    QCOMPARE(sortedNames(server), QStringList({"a.html", "x.php"}));
    QCOMPARE(readFile(server + QStringLiteral("/x.php")), theirs);

    // Not ours any more: neither deleted nor named again.
    const PublishOutcome later = publish(options);
    QCOMPARE(
        describe(later), "completed uploaded 0 changed-on-server 0 unchanged 1 deleted 0 failed 0");
    QCOMPARE(later.warnings, QStringList());
    QCOMPARE(readFile(server + QStringLiteral("/x.php")), theirs);
}

void TestPublishCheck::refusedListingFailsWithTheServersWords_data()
{
    QTest::addColumn<Login>("login");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sftp") << Login::SftpKey
                          << "Could not open directory for reading: Permission denied";
    // A reply in the 200s means success in FTP, so here the failure has to be recognised from the
    // reply's text.
    QTest::newRow("ftp") << Login::Ftp
                         << "the server said \"226 Transfer done (but failed to open "
                            "directory).\"";
}

void TestPublishCheck::refusedListingFailsWithTheServersWords()
{
    QFETCH(Login, login);
    QFETCH(QString, reason);
    QString server;
    const PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    writeFile(m_site + QStringLiteral("/a.html"), "<p>a</p>\n");
    // The server's user may go into the folder and write there, not read what it holds.
    makeDir(server);
    // Ownership decides which permission bits apply: as owner, the server's user gets exactly the
    // write and enter rights set next. Giving a folder away normally takes root.
    QCOMPARE(QProcess::execute("chown", {userOf(login), server}), 0);
    QVERIFY(QFile::setPermissions(server, QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const PublishOutcome outcome = publish(options);
    QCOMPARE(outcome.status, PublishStatus::Failed);
    QCOMPARE(outcome.message,
        QStringLiteral("Cannot list the folder %1 on the server: %2.")
            .arg(options.target.address(), reason));
    // The one page counts as failed and is not sent blindly, though the permissions would have let
    // it be written.
    QCOMPARE(outcome.uploaded, 0);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(sortedNames(server), QStringList());
}

QTEST_GUILESS_MAIN(TestPublishCheck)
#include "tst_publish_check.moc"
