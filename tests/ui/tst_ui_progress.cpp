/*
 * Tests the two halves of progress display: the throttle that picks which page counts get shown,
 * and the text shown for a count. Times are passed in as plain milliseconds, so no test waits and
 * the results do not depend on the machine's speed. A throttle must be started before counts are
 * offered to it; it then admits a count once the interval has passed or the last page is reached,
 * and otherwise holds it back. The text tests switch the default locale for their comparisons and
 * then set it to C.
 */
#include "ui/ProgressThrottle.h"
#include "ui/RunTexts.h"

#include <QLocale>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

using zelvaro::ui::ProgressThrottle;

// Which page counts of a run reach the window, on a clock the test sets.
class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void shownCounts_data();
    void shownCounts();
    void aFastRunIsShownAboutTwentyTimesASecond();
    void startingAgainForgetsTheLastRun();
    void barText_data();
    void barText();
    void widestTextHoldsEveryOther();
};

void TestProgress::shownCounts_data()
{
    QTest::addColumn<int>("total");
    // When page 1, 2, ... was written, in milliseconds after the empty bar.
    QTest::addColumn<QList<qint64>>("writtenAt");
    QTest::addColumn<QList<int>>("shown");
    // The count held back when the run ends there, or -1.
    QTest::addColumn<int>("heldBack");

    QTest::newRow("a fast run shows its last page only")
        << 3 << QList<qint64> {1, 2, 3} << QList<int> {3} << -1;
    QTest::newRow("a slow run shows every page")
        << 3 << QList<qint64> {50, 100, 170} << QList<int> {1, 2, 3} << -1;
    // Page 5 at 49 ms is just too early, so page 6 at 60 ms is the first shown. The next would be
    // due at 110 ms, but page 10 passes at 100 ms because it is the last.
    QTest::newRow("one count per interval, measured from the last one shown")
        << 10 << QList<qint64> {10, 20, 30, 40, 49, 60, 70, 80, 95, 100} << QList<int> {6, 10}
        << -1;
    QTest::newRow("a pause lets the next count through at once")
        << 5 << QList<qint64> {1, 2, 400, 401, 402} << QList<int> {3, 5} << -1;
    // Page 5 passes at exactly 50 ms, as the limit is inclusive. Pages 6 and 7 come too soon after
    // it, and only the newer count is kept.
    QTest::newRow("a run stopped between shown counts holds the last one back")
        << 100 << QList<qint64> {10, 20, 30, 40, 50, 60, 70} << QList<int> {5} << 7;
    QTest::newRow("a run stopped on a shown count holds nothing back")
        << 100 << QList<qint64> {10, 20, 30, 40, 50} << QList<int> {5} << -1;
    QTest::newRow("a run that failed before its first page holds nothing back")
        << 100 << QList<qint64> {} << QList<int> {} << -1;
}

void TestProgress::shownCounts()
{
    QFETCH(int, total);
    QFETCH(QList<qint64>, writtenAt);
    QFETCH(QList<int>, shown);
    QFETCH(int, heldBack);

    ProgressThrottle throttle(50);
    // Starting at 1000 instead of 0 shows that the interval is measured from the start time and
    // not from zero.
    throttle.start(1000);
    QList<int> admitted;
    for (int page = 1; page <= writtenAt.size(); ++page) {
        if (throttle.admit(page, total, 1000 + writtenAt[page - 1]))
            admitted.append(page);
    }
    QCOMPARE(admitted, shown);
    QCOMPARE(throttle.holdsBack(), heldBack >= 0);
    if (heldBack >= 0) {
        QCOMPARE(throttle.written(), heldBack);
        QCOMPARE(throttle.total(), total);
    }
}

void TestProgress::aFastRunIsShownAboutTwentyTimesASecond()
{
    // 100 000 pages in two seconds.
    ProgressThrottle throttle;
    throttle.start(0);
    const int total = 100'000;
    int shown = 0;
    for (int page = 1; page <= total; ++page)
        shown += throttle.admit(page, total, qint64(page) * 2000 / total) ? 1 : 0;
    // Uses the default interval. 2000 ms at one count per 50 ms gives 40, with one either way
    // allowed for rounding at the edges.
    QVERIFY2(shown >= 39 && shown <= 41, qPrintable(QString::number(shown)));
    QVERIFY(!throttle.holdsBack());
}

void TestProgress::startingAgainForgetsTheLastRun()
{
    ProgressThrottle throttle(50);
    throttle.start(0);
    QVERIFY(!throttle.admit(1, 10, 10));
    QVERIFY(throttle.holdsBack());

    throttle.start(500);
    QVERIFY(!throttle.holdsBack());
    // Only 10 ms after the second start, so it is refused. Measured from the first start it would
    // be 510 ms and would pass.
    QVERIFY(!throttle.admit(1, 10, 510));
    QVERIFY(throttle.admit(2, 10, 550));
}

void TestProgress::barText_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing written yet: no estimate")
        << 0 << 32767 << qint64(0) << u"0 of 32,767"_s;
    // The estimate begins at one second: the rows below with 1000 ms have one, this one with 900
    // ms does not.
    QTest::newRow("under a second: too early to tell")
        << 100 << 32767 << qint64(900) << u"100 of 32,767"_s;
    QTest::newRow("half way after four seconds: four left")
        << 5000 << 10000 << qint64(4000) << u"5,000 of 10,000 · 0:04 left"_s;
    // Time left is the elapsed time times the pages left, divided by the pages written: 2000 *
    // 20422 / 12345 is about 3309 ms, shown as 0:04.
    QTest::newRow("a part of a second left is rounded up")
        << 12345 << 32767 << qint64(2000) << u"12,345 of 32,767 · 0:04 left"_s;
    QTest::newRow("minutes and seconds")
        << 100 << 10000 << qint64(1000) << u"100 of 10,000 · 1:39 left"_s;
    // 3999 pages left at one second each make 3999 s, or 1:06:39. The hours part appears only when
    // it is needed.
    QTest::newRow("an hour and more")
        << 1 << 4000 << qint64(1000) << u"1 of 4,000 · 1:06:39 left"_s;
    QTest::newRow("the last page: nothing left to estimate")
        << 10000 << 10000 << qint64(9000) << u"10,000 of 10,000"_s;
}

void TestProgress::barText()
{
    QFETCH(int, written);
    QFETCH(int, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    // The commas in the expected texts come from the default locale, so it has to be set before
    // the text is made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(zelvaro::ui::progressText(written, total, elapsedMs), text);
    QLocale::setDefault(QLocale::c());
}

void TestProgress::widestTextHoldsEveryOther()
{
    // The bar is sized for this text; a run of the largest list must not need more.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString widest = zelvaro::ui::widestProgressText(32767);
    QCOMPARE(widest, u"32,767 of 32,767 · 9:59:59 left"_s);
    // A slow start of a long run: one page in a second, nine hours to go.
    const QString slow = zelvaro::ui::progressText(1, 32767, 1000);
    QCOMPARE(slow, u"1 of 32,767 · 9:06:06 left"_s);
    // Compares the number of characters, not the width in pixels.
    QVERIFY(slow.size() <= widest.size());
    QLocale::setDefault(QLocale::c());
}

QTEST_MAIN(TestProgress)
#include "tst_ui_progress.moc"
