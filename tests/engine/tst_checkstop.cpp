#include "common/TestFiles.h"
#include "engine/check/PagePreview.h"
#include "engine/check/RunCheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

using namespace zelvaro;
using namespace zelvaro::test;

// The check and the preview stopped through their stop flag, as Cancel in the window does.
class TestCheckStop : public QObject
{
    Q_OBJECT

private slots:
    void stopPartWayCancelsTheCheck_data();
    void stopPartWayCancelsTheCheck();
    void checkLeftAloneComposesEveryPage();
    void stopBeforeThePreviewCancelsIt();

private:
    // A project of keywords keywords (the largest list unless told), every page measured.
    struct Project
    {
        QTemporaryDir dir;
        ProjectSettings settings;

        explicit Project(int keywords = MostKeywords)
        {
            settings.templateFolder = makeDir(dir.filePath("t"));
            writeFile(dir.filePath("t/page.htm"),
                "<h1>%%key word%%</h1><p>A page about %%key word%% and what it is good for, "
                "with a few more words to measure.</p>");
            settings.saveFolder = makeDir(dir.filePath("out"));
            settings.similarityLimit = 85;
            for (int i = 0; i < keywords; ++i)
                settings.keywords.append(QStringLiteral("keyword %1").arg(i));
        }
    };

    static constexpr int MostKeywords = 32'767;
    // The threads this process has now.
    static int threadCount()
    {
        return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }
};

void TestCheckStop::stopPartWayCancelsTheCheck_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("on the calling thread alone") << 1;
    QTest::newRow("on two threads") << 2;
    QTest::newRow("on eight threads") << 8;
}

void TestCheckStop::stopPartWayCancelsTheCheck()
{
    QFETCH(int, threads);
    Project p;
    std::atomic<bool> stop = false;
    std::atomic<int> composed = 0;
    constexpr int StopAfter = 1000;
    const int threadsBefore = threadCount();
    // Another thread, as the window's Cancel is, once the check is well into the pages.
    std::atomic<bool> returned = false; // a check that never gets there does not hang the test
    std::thread canceller([&] {
        while (composed.load() < StopAfter && !returned)
            std::this_thread::yield();
        stop = true;
    });
    RandomSource random(1);
    const CheckOutcome outcome
        = checkPages(p.settings, random, {}, SaveFolderNeed::Required, threads, &stop, &composed);
    const int composedWhenReturned = composed.load();
    returned = true;
    canceller.join();

    QCOMPARE(outcome.status, RunStatus::Cancelled);
    QCOMPARE(outcome.message, QStringLiteral("The check was stopped."));
    QVERIFY(outcome.findings.isEmpty());
    QVERIFY(!outcome.similarity);
    QVERIFY2(composedWhenReturned >= StopAfter && composedWhenReturned < MostKeywords,
        qPrintable(QString::number(composedWhenReturned)));
    // Every thread the check started has ended: none composes on.
    QCOMPARE(threadCount(), threadsBefore);
    QCOMPARE(composed.load(), composedWhenReturned);
    QVERIFY(QDir(p.settings.saveFolder).isEmpty());
}

void TestCheckStop::checkLeftAloneComposesEveryPage()
{
    // A check with a flag nobody sets composes and measures every page.
    constexpr int Keywords = 1000;
    Project p(Keywords);
    std::atomic<bool> stop = false;
    std::atomic<int> composed = 0;
    RandomSource random(1);
    const CheckOutcome outcome
        = checkPages(p.settings, random, {}, SaveFolderNeed::Required, 0, &stop, &composed);
    QCOMPARE(outcome.status, RunStatus::Completed);
    QCOMPARE(composed.load(), Keywords);
    QVERIFY(outcome.similarity);
}

void TestCheckStop::stopBeforeThePreviewCancelsIt()
{
    Project p;
    const std::atomic<bool> stop = true;
    RandomSource random(1);
    const PreviewOutcome outcome
        = previewPage(p.settings, random, "keyword 7", SaveFolderNeed::Required, &stop);
    QCOMPARE(outcome.status, RunStatus::Cancelled);
    QCOMPARE(outcome.message, QStringLiteral("The preview was stopped."));
    QVERIFY(outcome.page.isEmpty());

    // A refusal still comes first: there was nothing to stop.
    RandomSource again(1);
    QCOMPARE(previewPage(p.settings, again, "not listed", SaveFolderNeed::Required, &stop).status,
        RunStatus::Refused);
}

QTEST_GUILESS_MAIN(TestCheckStop)
#include "tst_checkstop.moc"
