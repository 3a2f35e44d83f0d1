// "Publish...": the dialog uploads the save folder to the servers scripts/test-servers.sh
// starts, keeps the password out of the settings store and in a keyring only when asked.
#include "common/UiTestKit.h"

#include "TestServers.h"
#include "settings/SettingsStore.h"
#include "ui/Keyring.h"
#include "ui/PublishDialog.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>

using namespace kit;
using namespace zelvaro;
using namespace zelvaro::test;
using namespace Qt::Literals::StringLiterals;
using zelvaro::ui::Keyring;
using zelvaro::ui::PublishDialog;

namespace {

// A keyring in memory, answering later as the system's does; or one that is not there at all.
class FakeKeyring : public Keyring
{
public:
    QHash<QString, QString> entries;
    bool available = true;
    QStringList calls;

    void read(const QString &login, QObject *context, Callback done) override
    {
        calls.append(u"read "_s + login);
        answerLater(context, std::move(done), [this, login] {
            if (!entries.contains(login))
                return Answer {Status::NotFound, {}, {}};
            return Answer {Status::Done, entries.value(login), {}};
        });
    }
    void write(
        const QString &login, const QString &password, QObject *context, Callback done) override
    {
        calls.append(u"write "_s + login);
        answerLater(context, std::move(done), [this, login, password] {
            entries.insert(login, password);
            return Answer {};
        });
    }
    void remove(const QString &login, QObject *context, Callback done) override
    {
        calls.append(u"remove "_s + login);
        answerLater(context, std::move(done), [this, login] {
            entries.remove(login);
            return Answer {};
        });
    }

private:
    void answerLater(QObject *context, Callback done, std::function<Answer()> act)
    {
        QTimer::singleShot(0, context, [this, done = std::move(done), act = std::move(act)] {
            done(available ? act()
                           : Answer {Status::Unavailable, {}, u"No keyring service is running"_s});
        });
    }
};

} // namespace

class TestPublish : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void uploadsTheFolderAndShowsTheOutcome_data();
    void uploadsTheFolderAndShowsTheOutcome();
    void plainFtpWarnsEachTime();
    void unknownHostKeyIsShownAndAccepted();
    void cancelStopsTheUpload_data();
    void cancelStopsTheUpload();
    void rememberKeepsThePasswordInTheKeyringOnly();
    void unavailableKeyringIsSaidAndPublishingGoesOn();
    void accessKeysLeadToTheirFields_data();
    void accessKeysLeadToTheirFields();
    void unusableAddressIsRefused_data();
    void unusableAddressIsRefused();

private:
    // Presses "Publish..." and answers the dialog it opens.
    PublishDialog *openDialog();
    // Fills the dialog for login and presses "Publish"; answers the server folder.
    QString fillIn(PublishDialog *dialog, TestServers::Login login, bool withPassword = true);
    // Presses button and waits until the upload it starts is over.
    static void pressAndWait(PublishDialog *dialog, const QString &button);
    static QString outcomeOf(const PublishDialog *dialog)
    {
        return find<QLabel>(dialog, u"publishOutcomeLabel"_s)->text();
    }
    QString site() const { return m_scratch->filePath(u"site"_s); }
    QString knownHosts() const { return m_scratch->filePath(u"home/.ssh/known_hosts"_s); }
    static SettingsStore store()
    {
        return SettingsStore(
            SettingsStore::applicationNameFor(QCoreApplication::applicationFilePath()));
    }
    static QString storeFile() { return store().fileName(); }

    TestServers m_servers;
    std::unique_ptr<QTemporaryDir> m_scratch;
    std::unique_ptr<MainWindow> m_window;
    FakeKeyring *m_keyring = nullptr;
    QString m_address;
};

void TestPublish::initTestCase()
{
    isolateSettings();
    m_servers = TestServers::find();
}

void TestPublish::init()
{
    ZELVARO_REQUIRE_TEST_SERVERS(m_servers);
    m_scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(m_scratch->isValid());
    // known_hosts and the record of uploads of the case's own.
    qputenv("HOME", QFile::encodeName(m_scratch->filePath(u"home"_s)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_scratch->filePath(u"data"_s)));
    QFile::remove(storeFile());
    writeFile(site() + u"/a.html"_s, "<p>a</p>\n");
    writeFile(site() + u"/b.html"_s, "<p>b</p>\n");
    QVERIFY(openScriptedWindow(m_window));
    auto keyring = std::make_unique<FakeKeyring>();
    m_keyring = keyring.get();
    m_window->setKeyring(std::move(keyring));
    typeInto(m_window.get(), u"saveFolderEdit"_s, site());
}

void TestPublish::cleanup()
{
    QCOMPARE(closeScriptedWindow(m_window), 0);
    m_servers.removeServerFolders();
}

PublishDialog *TestPublish::openDialog()
{
    click(m_window.get(), u"publishSiteButton"_s);
    PublishDialog *dialog = m_window->publishDialog();
    if (!dialog || !dialog->isVisible())
        qFatal("the publish dialog did not open");
    // The offscreen platform leaves activation to the program, as a window manager would not.
    QApplication::setActiveWindow(dialog);
    if (!QTest::qWaitForWindowActive(dialog))
        qFatal("the publish dialog did not take the keyboard");
    return dialog;
}

QString TestPublish::fillIn(PublishDialog *dialog, TestServers::Login login, bool withPassword)
{
    QString server;
    const PublishOptions options = m_servers.options(login, m_scratch->path(), &server);
    m_address = options.target.address();
    typeInto(dialog, u"publishAddressEdit"_s, m_address);
    // On to the next field, as the user would: the keyring is asked for a password there.
    QTest::keyClick(find<QLineEdit>(dialog, u"publishAddressEdit"_s), Qt::Key_Tab);
    if (withPassword)
        typeInto(dialog, u"publishPasswordEdit"_s, options.password);
    typeInto(dialog, u"publishKeyFileEdit"_s,
        login == TestServers::Login::SftpKey ? options.privateKeyFile : QString());
    typeInto(dialog, u"publishCaFileEdit"_s,
        login == TestServers::Login::Ftps ? options.caFile : QString());
    return server;
}

void TestPublish::pressAndWait(PublishDialog *dialog, const QString &button)
{
    QSignalSpy finished(dialog, &PublishDialog::publishFinished);
    click(dialog, button);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 120000);
}

void TestPublish::uploadsTheFolderAndShowsTheOutcome_data()
{
    QTest::addColumn<TestServers::Login>("login");
    QTest::addColumn<QString>("shot"); // file name for docs/, when ZELVARO_SCREENSHOTS is set
    QTest::newRow("over SFTP with a key file") << TestServers::Login::SftpKey << QString();
    QTest::newRow("over SFTP with a password")
        << TestServers::Login::SftpPassword << u"screenshot-publish.png"_s;
    QTest::newRow("over FTPS with the server's certificate")
        << TestServers::Login::Ftps << QString();
}

void TestPublish::uploadsTheFolderAndShowsTheOutcome()
{
    QFETCH(TestServers::Login, login);
    QFETCH(QString, shot);
    writeFile(knownHosts(), m_servers.knownHostsLine());
    PublishDialog *dialog = openDialog();
    const QString server = fillIn(dialog, login);
    pressAndWait(dialog, u"publishButton"_s);
    QCOMPARE(outcomeOf(dialog),
        u"Published to %1: 2 uploaded, 0 unchanged, 0 deleted."_s.arg(m_address));
    QCOMPARE(zelvaro::test::filesIn(server), zelvaro::test::filesIn(site()));
    QVERIFY(dialog->isVisible());
    if (const QString folder = qEnvironmentVariable("ZELVARO_SCREENSHOTS");
        !folder.isEmpty() && !shot.isEmpty())
        QVERIFY(dialog->grab().save(folder + u'/' + shot));

    // Again with one page changed and one gone, deleting what the run no longer makes.
    writeFile(site() + u"/b.html"_s, "<p>b, changed</p>\n");
    QVERIFY(QFile::remove(site() + u"/a.html"_s));
    click(dialog, u"deleteRemovedOption"_s);
    pressAndWait(dialog, u"publishButton"_s);
    QCOMPARE(outcomeOf(dialog),
        u"Published to %1: 1 uploaded, 0 unchanged, 1 deleted."_s.arg(m_address));
    QCOMPARE(zelvaro::test::filesIn(server), zelvaro::test::filesIn(site()));
    QCOMPARE(Dialogs::shown(), QStringList());
    // The address is kept for next time, without the password.
    QCOMPARE(store().publishTarget(), m_address);

    // Closed and opened again, the address is there and the password, not remembered, is not.
    click(dialog, u"closePublishButton"_s);
    QVERIFY(!dialog->isVisible());
    dialog = openDialog();
    QCOMPARE(find<QLineEdit>(dialog, u"publishAddressEdit"_s)->text(), m_address);
    QCOMPARE(find<QLineEdit>(dialog, u"publishPasswordEdit"_s)->text(), QString());
    QCOMPARE(outcomeOf(dialog), QString());
}

void TestPublish::plainFtpWarnsEachTime()
{
    PublishDialog *dialog = openDialog();
    const QString server = fillIn(dialog, TestServers::Login::Ftp);
    const QString warning = u"Confirm: Warning: ftp:// sends the password and the pages "
                            "unencrypted; use ftps:// or sftp:// where the host offers it.\n"
                            "Publish over plain FTP anyway?"_s;
    // No: nothing is sent.
    Dialogs::queue(Reply::no());
    click(dialog, u"publishButton"_s);
    QCOMPARE(Dialogs::shown(), QStringList {warning});
    QVERIFY(!dialog->isPublishing());
    QCOMPARE(outcomeOf(dialog), QString());
    QVERIFY(!QFileInfo::exists(server));

    Dialogs::queue(Reply::yes());
    pressAndWait(dialog, u"publishButton"_s);
    QCOMPARE(outcomeOf(dialog),
        u"Published to %1: 2 uploaded, 0 unchanged, 0 deleted."_s.arg(m_address));
    Dialogs::queue(Reply::yes());
    pressAndWait(dialog, u"publishButton"_s);
    QCOMPARE(Dialogs::shown(), QStringList({warning, warning, warning}));
    QCOMPARE(outcomeOf(dialog),
        u"Published to %1: 0 uploaded, 2 unchanged, 0 deleted."_s.arg(m_address));
    QCOMPARE(zelvaro::test::filesIn(server), zelvaro::test::filesIn(site()));
}

void TestPublish::unknownHostKeyIsShownAndAccepted()
{
    QProcess keygen;
    keygen.start(u"ssh-keygen"_s,
        {u"-l"_s, u"-E"_s, u"sha256"_s, u"-f"_s, m_servers.value("ZELVARO_TEST_SSH_HOST_KEY")});
    QVERIFY(keygen.waitForFinished());
    const QString fingerprint
        = QString::fromLatin1(keygen.readAllStandardOutput().split(' ').value(1));
    QVERIFY(fingerprint.startsWith(u"SHA256:"_s));
    PublishDialog *dialog = openDialog();
    const QString server = fillIn(dialog, TestServers::Login::SftpKey);
    auto *accept = find<QPushButton>(dialog, u"acceptHostKeyButton"_s);
    QVERIFY(!accept->isVisible());

    pressAndWait(dialog, u"publishButton"_s);
    QCOMPARE(outcomeOf(dialog),
        u"The host key of 127.0.0.1:%1 is not in \"%2\"; its fingerprint is %3. Accept it only "
        "if the host's administrator confirms that fingerprint.\n"
        "0 uploaded, 0 unchanged, 0 deleted, 2 failed."_s.arg(
            m_servers.value("ZELVARO_TEST_SSH_PORT"), knownHosts(), fingerprint));
    QVERIFY(accept->isVisible());
    QVERIFY(!QFileInfo::exists(server));

    pressAndWait(dialog, u"acceptHostKeyButton"_s);
    QCOMPARE(outcomeOf(dialog),
        u"Published to %1: 2 uploaded, 0 unchanged, 0 deleted."_s.arg(m_address));
    QVERIFY(!accept->isVisible());
    QCOMPARE(readFile(knownHosts()), m_servers.knownHostsLine());
    QCOMPARE(zelvaro::test::filesIn(server), zelvaro::test::filesIn(site()));
}

void TestPublish::cancelStopsTheUpload_data()
{
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("by the Cancel button") << false;
    QTest::newRow("by Esc") << true;
}

void TestPublish::cancelStopsTheUpload()
{
    QFETCH(bool, byEsc);
    const QByteArray filler(14000, 'x');
    for (int i = 0; i < 3000; ++i)
        writeFile(site() + u"/p%1.html"_s.arg(i), QByteArray::number(i) + filler);
    writeFile(knownHosts(), m_servers.knownHostsLine());
    PublishDialog *dialog = openDialog();
    const QString server = fillIn(dialog, TestServers::Login::SftpPassword);
    QSignalSpy finished(dialog, &PublishDialog::publishFinished);
    click(dialog, u"publishButton"_s);
    QTRY_VERIFY_WITH_TIMEOUT(sortedNames(server).size() >= 20 || !finished.isEmpty(), 120000);
    QVERIFY2(finished.isEmpty(), "the upload ended before it was cancelled");
    if (byEsc)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        click(dialog, u"cancelPublishButton"_s);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 120000);

    static const QRegularExpression cancelled(
        u"^Publishing was cancelled after (\\d+) of 3002 files.\n(\\d+) uploaded, 0 unchanged, "
        "0 deleted, 0 failed.$"_s);
    const QRegularExpressionMatch match = cancelled.match(outcomeOf(dialog));
    QVERIFY2(match.hasMatch(), qPrintable(outcomeOf(dialog)));
    QCOMPARE(match.captured(1), match.captured(2));
    // The dialog stays, to show how far it came; whatever reached the server is whole.
    QVERIFY(dialog->isVisible());
    const QHash<QString, QByteArray> onServer = zelvaro::test::filesIn(server);
    QVERIFY(onServer.size() < 3002);
    for (auto it = onServer.begin(); it != onServer.end(); ++it)
        QCOMPARE(it.value(), readFile(site() + u'/' + it.key()));
}

void TestPublish::rememberKeepsThePasswordInTheKeyringOnly()
{
    writeFile(knownHosts(), m_servers.knownHostsLine());
    const QString password = m_servers.value("ZELVARO_TEST_PASSWORD");
    PublishDialog *dialog = openDialog();
    fillIn(dialog, TestServers::Login::SftpPassword);
    const QString login
        = u"sftp://zvtest-pass@127.0.0.1:%1"_s.arg(m_servers.value("ZELVARO_TEST_SSH_PORT"));
    click(dialog, u"rememberPasswordOption"_s);
    pressAndWait(dialog, u"publishButton"_s);
    QCOMPARE(outcomeOf(dialog),
        u"Published to %1: 2 uploaded, 0 unchanged, 0 deleted."_s.arg(m_address));
    QCOMPARE(m_keyring->entries, (QHash<QString, QString> {{login, password}}));
    // Saved with the window's settings too, the address goes to the store and the password not.
    click(dialog, u"closePublishButton"_s);
    QVERIFY(!dialog->isVisible());
    click(m_window.get(), u"saveSettingsButton"_s);
    const QByteArray store = readFile(storeFile());
    QVERIFY2(store.contains("\nPublishTarget=" + m_address.toUtf8() + '\n'), store.constData());
    QVERIFY(!store.contains(password.toUtf8()));
    // Nor anywhere else the program writes: the record of uploads, known_hosts.
    QDirIterator written(
        m_scratch->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (written.hasNext()) {
        const QString file = written.next();
        if (!file.startsWith(site()))
            QVERIFY2(!readFile(file).contains(password.toUtf8()), qPrintable(file));
    }

    // Opened again, the dialog fills the password in from the keyring.
    dialog = openDialog();
    auto *passwordEdit = find<QLineEdit>(dialog, u"publishPasswordEdit"_s);
    QCOMPARE(find<QLineEdit>(dialog, u"publishAddressEdit"_s)->text(), m_address);
    QTRY_COMPARE(passwordEdit->text(), password);
    QVERIFY(find<QCheckBox>(dialog, u"rememberPasswordOption"_s)->isChecked());
    QCOMPARE(passwordEdit->echoMode(), QLineEdit::Password);

    // Unticked, the keyring forgets it.
    click(dialog, u"rememberPasswordOption"_s);
    pressAndWait(dialog, u"publishButton"_s);
    QTRY_COMPARE(m_keyring->entries, (QHash<QString, QString>()));
    QCOMPARE(m_keyring->calls,
        QStringList(
            {u"read "_s + login, u"write "_s + login, u"read "_s + login, u"remove "_s + login}));
    QCOMPARE(Dialogs::shown(), QStringList());
}

void TestPublish::unavailableKeyringIsSaidAndPublishingGoesOn()
{
    writeFile(knownHosts(), m_servers.knownHostsLine());
    m_keyring->available = false;
    PublishDialog *dialog = openDialog();
    const QString server = fillIn(dialog, TestServers::Login::SftpPassword);
    auto *remember = find<QCheckBox>(dialog, u"rememberPasswordOption"_s);
    auto *status = find<QLabel>(dialog, u"keyringStatusLabel"_s);
    // The address typed asks the keyring, which is not there.
    QTRY_VERIFY(status->isVisible());
    QCOMPARE(status->text(),
        u"The system keyring is not available, so the password is not remembered: No keyring "
        "service is running"_s);
    QVERIFY(!remember->isEnabled());
    QVERIFY(!remember->isChecked());
    pressAndWait(dialog, u"publishButton"_s);
    QCOMPARE(outcomeOf(dialog),
        u"Published to %1: 2 uploaded, 0 unchanged, 0 deleted."_s.arg(m_address));
    QCOMPARE(zelvaro::test::filesIn(server), zelvaro::test::filesIn(site()));
    QCOMPARE(m_keyring->entries, (QHash<QString, QString>()));
}

void TestPublish::accessKeysLeadToTheirFields_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("field");
    QTest::newRow("Alt+A to the address") << int(Qt::Key_A) << u"publishAddressEdit"_s;
    QTest::newRow("Alt+W to the password") << int(Qt::Key_W) << u"publishPasswordEdit"_s;
    QTest::newRow("Alt+K to the key file") << int(Qt::Key_K) << u"publishKeyFileEdit"_s;
    QTest::newRow("Alt+C to the CA file") << int(Qt::Key_C) << u"publishCaFileEdit"_s;
}

void TestPublish::accessKeysLeadToTheirFields()
{
    QFETCH(int, key);
    QFETCH(QString, field);
    PublishDialog *dialog = openDialog();
    QTest::keyClick(dialog, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), find<QLineEdit>(dialog, field));
}

void TestPublish::unusableAddressIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("an address with a password in it")
        << u"sftp://ana:secret@127.0.0.1/~/www"_s
        << u"Take the password out of the publish address: an address is stored and shown, a "
           "password never is."_s;
    QTest::newRow("nothing typed") << QString() << u"The publish address is empty."_s;
    QTest::newRow("no host")
        << u"sftp:///www"_s << u"\"sftp:///www\" is not an address like sftp://user@host/folder."_s;
}

void TestPublish::unusableAddressIsRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, refusal);
    PublishDialog *dialog = openDialog();
    typeInto(dialog, u"publishAddressEdit"_s, address);
    click(dialog, u"publishButton"_s);
    QVERIFY(!dialog->isPublishing());
    QCOMPARE(Dialogs::shown(), QStringList {u"Warn: "_s + refusal});
    QCOMPARE(QApplication::focusWidget(), find<QLineEdit>(dialog, u"publishAddressEdit"_s));
    QCOMPARE(store().publishTarget(), QString());
    QCOMPARE(m_keyring->calls, QStringList());
}

QTEST_MAIN(TestPublish)
#include "tst_ui_publish.moc"
