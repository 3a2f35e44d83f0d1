// A page swapped under the upload, against the real servers scripts/test-servers.sh starts.
#include "SiteSwap.h"
#include "TestServers.h"

#include "common/TestFiles.h"
#include "publish/FolderPublisher.h"
#include "publish/PublishManifest.h"
#include "publish/PublishObserver.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

// Qt Test stores column values in QVariant, so Login needs a metatype before addColumn<Login>().
// The macro specialises a Qt template and therefore stands outside the namespaces.
Q_DECLARE_METATYPE(TestServers::Login)

namespace {

using Login = TestServers::Login;

QString pageName(int number)
{
    return QStringLiteral("page-%1.html").arg(number);
}

// The number makes each page's bytes its own, so a mix-up shows. One-digit numbers give texts of
// equal length: pages 2 and 3 differ in content but not in size.
QByteArray pageBytes(int number)
{
    return "<html><body><p>Page " + QByteArray::number(number) + ".</p></body></html>\n";
}

} // namespace

class TestPublishSwaps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_servers = TestServers::find(); }
    void init() { ZELVARO_REQUIRE_TEST_SERVERS(m_servers); }
    // Qt Test calls this after each data row, also when a failed QCOMPARE has returned early, so
    // the tests do no clean-up of their own on the server.
    void cleanup() { m_servers.removeServerFolders(); }

    void swappedPageIsNotSent_data();
    void swappedPageIsNotSent();
    void pageSwappedBeforeSendingKeepsItsRecord_data();
    void pageSwappedBeforeSendingKeepsItsRecord();

private:
    TestServers m_servers;
};

void TestPublishSwaps::swappedPageIsNotSent_data()
{
    QTest::addColumn<Login>("login");
    QTest::addColumn<SiteSwap>("swap");
    // True expects three uploads and one warning naming page-2.html; false expects all four pages
    // and no warning.
    QTest::addColumn<bool>("skipped");
    QTest::newRow("sftp: a page swapped for a link to a file outside the folder")
        << Login::SftpKey << SiteSwap::LinkOutside << true;
    QTest::newRow("sftp: a page replaced by a copy of itself, another file")
        << Login::SftpKey << SiteSwap::OtherFile << true;
    // The path now leads to another folder, yet all four pages are expected with their listed
    // bytes, so the upload must not follow the path anew.
    QTest::newRow("sftp: the folder swapped for a link to another folder")
        << Login::SftpKey << SiteSwap::FolderForLink << false;
    QTest::newRow("ftps: a page swapped for a link to a file outside the folder")
        << Login::Ftps << SiteSwap::LinkOutside << true;
    QTest::newRow("ftp: a page swapped for a hard link to a file outside the folder")
        << Login::Ftp << SiteSwap::HardLinkOutside << true;
}

// Root publishes a folder another user may write; that user swaps a page once the folder is
// listed. The server receives the pages as they were listed, and never the swapped-in bytes.
void TestPublishSwaps::swappedPageIsNotSent()
{
    QFETCH(Login, login);
    QFETCH(SiteSwap, swap);
    QFETCH(bool, skipped);
    QTemporaryDir scratch;
    QString server;
    // server receives a local path to the folder the upload lands in; filesIn() reads it directly
    // below.
    const PublishOptions options = m_servers.options(login, scratch.path(), &server);
    const QString site = makeDir(scratch.filePath(QStringLiteral("site")));
    QHash<QString, QByteArray> pages;
    for (int i = 0; i < 4; ++i) {
        writeFile(site + u'/' + pageName(i), pageBytes(i));
        pages.insert(pageName(i), pageBytes(i));
    }
    // A link to outside there from the start is no page either.
    const QByteArray outside = QFile::encodeName(
        writeFile(scratch.filePath(QStringLiteral("elsewhere/shadow")), outsideBytes()));
    // linked.html is not added to pages and no warning is expected for it, so it has to be left
    // out silently.
    QCOMPARE(
        ::symlink(outside.constData(), QFile::encodeName(site + "/linked.html").constData()), 0);

    // The records lie beside the site, not in it, or they would be published as pages.
    PublishManifest manifest(scratch.filePath(QStringLiteral("records")), options.target.address());
    SwappingObserver observer(swap, site, pageName(2));
    const PublishOutcome outcome = publishFolder(site, options, manifest, observer);
    // If the swap itself failed, the site would be intact and the checks below would judge an
    // ordinary upload.
    QVERIFY2(observer.error.isEmpty(), qPrintable(observer.error));
    // The message is compared ahead of the status so that a failed run shows its text in the log.
    QCOMPARE(outcome.message, QString());
    QCOMPARE(outcome.status, PublishStatus::Completed);
    QCOMPARE(outcome.uploaded, skipped ? 3 : 4);
    QCOMPARE(outcome.warnings,
        skipped ? QStringList({"Skipped \"page-2.html\": it changed between listing and upload."})
                : QStringList());

    if (skipped)
        pages.remove(pageName(2));
    // Names and bytes are compared together: an extra file, a missing page or swapped-in content
    // each fails here.
    QCOMPARE(filesIn(server), pages);
    // A skipped page must not be recorded as sent. Both lists are sorted because a QHash gives its
    // keys in no fixed order.
    QStringList recorded = manifest.entries().keys();
    recorded.sort();
    QStringList sent = pages.keys();
    sent.sort();
    QCOMPARE(recorded, sent);
}

void TestPublishSwaps::pageSwappedBeforeSendingKeepsItsRecord_data()
{
    QTest::addColumn<SiteSwap>("swap");
    QTest::newRow("a page swapped for a link to a file outside the folder")
        << SiteSwap::LinkOutside;
    QTest::newRow("a page swapped for a hard link to a file outside the folder")
        << SiteSwap::HardLinkOutside;
    QTest::newRow("a page replaced by a copy of itself, another file") << SiteSwap::OtherFile;
    // A plain blocking open of a FIFO for reading waits for a writer, so a publisher that opened
    // it that way would hang here.
    QTest::newRow("a page swapped for a FIFO nobody writes") << SiteSwap::Fifo;
    QTest::newRow("a page removed") << SiteSwap::Removed;
}

// A page changed since the last upload is swapped once the folder is listed: it is skipped and
// named, and the server and the record keep the page sent last time.
void TestPublishSwaps::pageSwappedBeforeSendingKeepsItsRecord()
{
    QFETCH(SiteSwap, swap);
    QTemporaryDir scratch;
    QString server;
    const PublishOptions options = m_servers.options(Login::Ftp, scratch.path(), &server);
    const QString site = makeDir(scratch.filePath(QStringLiteral("site")));
    // a.html stays untouched throughout and is the one unchanged page of the second run; z.php is
    // the page that is edited and swapped.
    writeFile(site + QStringLiteral("/a.html"), pageBytes(1));
    writeFile(site + QStringLiteral("/z.php"), pageBytes(2));
    const QString records = scratch.filePath(QStringLiteral("records"));
    PublishManifest manifest(records, options.target.address());
    PublishObserver quiet;
    // The first run swaps nothing. It puts both pages on the server and in the record, the state
    // the second run must preserve for z.php.
    QCOMPARE(publishFolder(site, options, manifest, quiet).uploaded, 2);
    // Taken as a copy before the second run, which works on the same manifest.
    const PublishManifest::Entry older = manifest.entry(QStringLiteral("z.php"));
    // The edit makes z.php due for sending again. Its new text is as long as the old one.
    writeFile(site + QStringLiteral("/z.php"), pageBytes(3));

    SwappingObserver observer(swap, site, QStringLiteral("z.php"));
    const PublishOutcome outcome = publishFolder(site, options, manifest, observer);
    QVERIFY2(observer.error.isEmpty(), qPrintable(observer.error));
    QCOMPARE(outcome.message, QString());
    QCOMPARE(outcome.status, PublishStatus::Completed);
    // The skipped page counts as none of these: not uploaded, unchanged, failed or untried. It
    // shows in the warnings alone.
    QCOMPARE(outcome.uploaded, 0);
    QCOMPARE(outcome.unchanged, 1);
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(outcome.notTried, 0);
    QCOMPARE(outcome.warnings,
        QStringList({"Skipped \"z.php\": it changed between listing and upload."}));
    // Page 2 is the text first sent; neither the edit (page 3) nor the swapped-in bytes may have
    // replaced it.
    QCOMPARE(readFile(server + QStringLiteral("/z.php")), pageBytes(2));
    // A second manifest is loaded from the same folder, so the check covers what was saved and not
    // what the first object holds in memory.
    PublishManifest saved(records, options.target.address());
    QString error;
    QVERIFY(saved.load(&error));
    QCOMPARE(saved.entries().size(), 2);
    QCOMPARE(saved.entry(QStringLiteral("z.php")), older);
}

// Runs under QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestPublishSwaps)
#include "tst_publish_swaps.moc"
