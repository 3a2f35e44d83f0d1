#include "common/CliFixture.h"
#include "common/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace zelvaro::test;
using namespace Qt::StringLiterals;

// The check as scripts and CI use it: its findings as JSON, the options a report makes no sense
// with, and a stop by signal.
class TestCliCheck : public QObject, private CliFixture
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(renewFolders()); }
    void findingsAreReported_data();
    void findingsAreReported();
    void reportIsRefusedWhereNothingIsReported_data();
    void reportIsRefusedWhereNothingIsReported();
    void stopSignalEndsTheCheck_data();
    void stopSignalEndsTheCheck();

private:
    // Whether process pid has a handler of its own for signalNumber (its SigCgt mask).
    static bool catches(qint64 pid, int signalNumber)
    {
        const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
        const qsizetype at = status.indexOf("SigCgt:");
        if (at < 0)
            return false;
        const QByteArray mask = status.mid(at + 7, status.indexOf('\n', at) - at - 7).trimmed();
        return (mask.toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }

    QStringList site() const
    {
        writeFile(tmp() + "/templates/page.htm", "<h1>%%key word%%</h1> %%hedaer%%\n");
        makeDir(tmp() + "/out");
        return {"--templates", tmp() + "/templates", "--content-blocks", "", "--lines", "",
            "--index-template", "", "--save-folder", tmp() + "/out", "--keyword", "a b",
            "--keyword", "a-b", "--seed", "3", "--check", "--quiet"};
    }
};

void TestCliCheck::findingsAreReported_data()
{
    QTest::addColumn<bool>("toStandardOutput");
    QTest::newRow("to a file, the findings on standard output too") << false;
    QTest::newRow("to standard output, the findings on standard error") << true;
}

void TestCliCheck::findingsAreReported()
{
    QFETCH(bool, toStandardOutput);
    const QString file = tmp() + "/check.json";
    const CliResult r = runCli(site() + QStringList {"--report", toStandardOutput ? "-" : file});
    QCOMPARE(r.code, 3);
    const QString lines = "clash: \"a b\" and \"a-b\" make a-b.php\n"
                          "placeholder: %%hedaer%% stays unfilled in 2 pages (from "
        + tmp() + "/templates/page.htm)\n2 problems found.\n";
    QJsonParseError error;
    const QJsonObject report
        = QJsonDocument::fromJson(toStandardOutput ? r.out : readFile(file), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    if (toStandardOutput) {
        QString prefixed;
        for (const QString &line : lines.split(u'\n', Qt::SkipEmptyParts))
            prefixed += "zelvaro-cli: " + line + "\n";
        QCOMPARE(QString::fromUtf8(r.err), prefixed);
    } else {
        QCOMPARE(QString::fromUtf8(r.out), lines);
        QCOMPARE(r.err, QByteArray());
    }
    QCOMPARE(report.value("seed").toString(), u"3"_s);
    QCOMPARE(report.value("status").toString(), u"completed"_s);
    const QJsonArray expected {
        QJsonObject {{"kind", "clash"}, {"text", "\"a b\" and \"a-b\" make a-b.php"},
            {"files", QJsonArray {"a-b.php"}}},
        QJsonObject {{"kind", "placeholder"},
            {"text",
                "%%hedaer%% stays unfilled in 2 pages (from " + tmp() + "/templates/page.htm)"},
            {"files", QJsonArray {tmp() + "/templates/page.htm"}}}};
    QCOMPARE(report.value("findings").toArray(), expected);
    // Two pages of one file: the measure has one page to compare, alike to none.
    QCOMPARE(report.value("similarity").toObject().value("pages_at_limit").toInt(), 0);
    QVERIFY(QDir(tmp() + "/out").isEmpty());
}

void TestCliCheck::reportIsRefusedWhereNothingIsReported_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("a preview") << QStringList {"--preview", "a b"};
    QTest::newRow("the settings shown") << QStringList {"--show-settings"};
}

void TestCliCheck::reportIsRefusedWhereNothingIsReported()
{
    QFETCH(QStringList, options);
    const CliResult r = runCli(
        QStringList {"--keyword", "a b", "--report", tmp() + "/r.json", "--quiet"} + options);
    QCOMPARE(r.code, 64);
    QVERIFY2(r.err.startsWith(
                 "zelvaro-cli: --report cannot be used with --preview or --show-settings.\n"),
        r.err.constData());
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(tmp() + "/r.json"));
}

void TestCliCheck::stopSignalEndsTheCheck_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("code");
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

void TestCliCheck::stopSignalEndsTheCheck()
{
    QFETCH(int, signalNumber);
    QFETCH(int, code);
    // Pages many and long enough that the check, measure and all, takes seconds.
    QByteArray words;
    for (int i = 0; i < 6000; ++i)
        words += "w" + QByteArray::number(i % 997) + ' ';
    writeFile(tmp() + "/templates/page.htm", "<p>%%key word%% " + words + "</p>\n");
    QByteArray keywords;
    for (int i = 1; i <= 30000; ++i)
        keywords += "k" + QByteArray::number(i) + '\n';
    writeFile(tmp() + "/keys.txt", keywords);
    QProcess process;
    startCli(process,
        {"--templates", tmp() + "/templates", "--content-blocks", "", "--lines", "",
            "--index-template", "", "--keywords", tmp() + "/keys.txt", "--check", "--quiet"});
    QVERIFY(process.waitForStarted());
    // The signal comes once the program catches it, that is once the check is under way; a
    // slow start (a sanitizer's) would otherwise meet the signal's default action.
    const QDeadlineTimer deadline(60000);
    while (!catches(qint64(process.processId()), signalNumber) && !deadline.hasExpired()
        && process.state() == QProcess::Running)
        QThread::msleep(1);
    QVERIFY2(process.state() == QProcess::Running, "the check ended before any signal");
    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    const CliResult r = finish(process);
    QCOMPARE(r.code, code);
    QCOMPARE(r.out, QByteArray());
    QCOMPARE(r.err, QByteArray("zelvaro-cli: The check was stopped.\n"));
}

QTEST_GUILESS_MAIN(TestCliCheck)
#include "tst_cli_check.moc"
