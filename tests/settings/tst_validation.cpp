/*
 * Checks zelvaro::firstRefusal, which looks at project settings ahead of a run and gives the first
 * reason to turn them down. The order of its checks is under test as much as the checks
 * themselves: settings with several faults must get the message of the earliest one, compared as
 * full text. The fixture in m_folders lends paths by name, while tests that need a FIFO or unusual
 * permission bits make a folder of their own. The tests also cover the link count that accepted
 * settings hand on and the path tests isUsableFolder and isUsableFile.
 */
#include "InputFolders.h"

#include "common/TestFiles.h"
#include "settings/InputValidation.h"
#include "settings/KeywordNames.h"
#include "settings/LinkCount.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

// Rows name paths of the fixture (InputFolders) by "@name".
class TestValidation : public QObject
{
    Q_OBJECT

private slots:
    void firstRefusal_data();
    void firstRefusal();
    void severalFaultsGiveTheFirstCheck_data();
    void severalFaultsGiveTheFirstCheck();
    void nameRefusalComesAfterTheOtherChecks();
    void acceptedLinkCountIsHandedOn_data();
    void acceptedLinkCountIsHandedOn();
    void existenceTests_data();
    void existenceTests();
    void specialFilesAreRefused_data();
    void specialFilesAreRefused();
    void saveFolderThatCannotBeListedIsAccepted();
    void saveFolderNeed_data();
    void saveFolderNeed();

private:
    // Lets the data slots carry plain names; the test slots turn them into real paths when a row
    // runs.
    QString pathOf(const QString &name) const { return m_folders.pathOf(name); }
    // One fixture serves all the tests, so none may change what it holds. Whatever needs a special
    // file or permission goes into a QTemporaryDir inside the test.
    InputFolders m_folders;
};

// The number in a row name is the place of the check in the order firstRefusal works through.
// Apart from rows 1 and 10, which show that order, a numbered row has a single fault, so its
// message cannot come from another check. An empty message means the settings are accepted.
void TestValidation::firstRefusal_data()
{
    QTest::addColumn<QString>("templates");
    QTest::addColumn<int>("keywords");
    QTest::addColumn<QString>("links"); // "random" or the typed count
    QTest::addColumn<QString>("blocks");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("articles");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("message");

    const QString ok;
    QTest::newRow("all valid, optional fields empty") << "@tpl" << 1 << "random"
                                                      << ""
                                                      << ""
                                                      << "@out"
                                                      << ""
                                                      << "" << ok;
    // Takes several limits at once: 300 is the largest count let through, and the save folder may
    // end in a separator. One folder may also serve as content blocks and as articles.
    QTest::newRow("all valid, every field set") << "@tpl" << 2 << "300"
                                                << "@blocks"
                                                << "@lines"
                                                << "@out/"
                                                << "@blocks"
                                                << "@file" << ok;
    // The limit itself still passes; the next row has one keyword more and is refused.
    QTest::newRow("32,767 keywords pass") << "@tpl" << MaxKeywords << "random"
                                          << ""
                                          << ""
                                          << "@out"
                                          << ""
                                          << "" << ok;
    // The count is text that would be refused as not numeric, so the message also proves that the
    // keyword limit is checked before the link count.
    QTest::newRow("32,768 keywords are refused before the link count")
        << "@tpl" << MaxKeywords + 1 << "not a number"
        << ""
        << ""
        << "@out"
        << ""
        << ""
        << "The keyword list holds at most 32767 keywords; 32768 were given.";
    QTest::newRow("random mode ignores a bad count") << "@tpl" << 1 << "random"
                                                     << ""
                                                     << ""
                                                     << "@out"
                                                     << ""
                                                     << "" << ok;
    // A fraction is no fault, because the count is rounded before use. acceptedLinkCountIsHandedOn
    // shows that 2.5 becomes 2.
    QTest::newRow("2.5 links pass") << "@tpl" << 1 << "2.5"
                                    << ""
                                    << ""
                                    << "@out"
                                    << ""
                                    << "" << ok;
    // Templates, keywords and save folder are all missing, yet one message comes back: later
    // faults appear only once the earlier ones are mended.
    QTest::newRow("1 empty templates, no keywords: only the first")
        << "" << 0 << "random"
        << ""
        << ""
        << ""
        << ""
        << ""
        << "You have to enter the folder where you stored the templates.";
    QTest::newRow("2 templates is a file") << "@file" << 1 << "random"
                                           << ""
                                           << ""
                                           << "@out"
                                           << ""
                                           << ""
                                           << "You have entered an invalid template directory.";
    // A blank is not an empty field. It gets past check 1 untrimmed and fails as a path in check
    // 2; the save folder treats a blank the same way in checks 10 and 11.
    QTest::newRow("2 templates is a blank") << " " << 1 << "random"
                                            << ""
                                            << ""
                                            << "@out"
                                            << ""
                                            << ""
                                            << "You have entered an invalid template directory.";
    QTest::newRow("2 templates folder hidden") << "@hidden" << 1 << "random"
                                               << ""
                                               << ""
                                               << "@out"
                                               << ""
                                               << ""
                                               << "You have entered an invalid template directory.";
    // The folder is there but holds nothing that counts as a template. Rows 8 and 13 use it again
    // as a folder without content blocks or articles.
    QTest::newRow("3 only pictures") << "@pics" << 1 << "random"
                                     << ""
                                     << ""
                                     << "@out"
                                     << ""
                                     << ""
                                     << "You didn't provide any templates.Templates can be only "
                                        ".html,.htm and .txt files.";
    QTest::newRow("4 no keyword") << "@tpl" << 0 << "random"
                                  << ""
                                  << ""
                                  << "@out"
                                  << ""
                                  << ""
                                  << "You have to enter at least 1 keyword.";
    // An empty count fails as not numeric and never gets as far as the range check.
    QTest::newRow("5 empty count") << "@tpl" << 1 << ""
                                   << ""
                                   << ""
                                   << "@out"
                                   << ""
                                   << ""
                                   << "You have to enter a numeric value as the number of links.";
    QTest::newRow("6 count 301") << "@tpl" << 1 << "301"
                                 << ""
                                 << ""
                                 << "@out"
                                 << ""
                                 << ""
                                 << "The number of links has to be between 0 and 300.";
    QTest::newRow("6 count -1") << "@tpl" << 1 << "-1"
                                << ""
                                << ""
                                << "@out"
                                << ""
                                << ""
                                << "The number of links has to be between 0 and 300.";
    // 40000 is above 32767, the largest signed 16-bit value. It still has to be read as a number
    // and refused for its range, like 301, and not as text that is no number.
    QTest::newRow("6 count beyond 16 bits") << "@tpl" << 1 << "40000"
                                            << ""
                                            << ""
                                            << "@out"
                                            << ""
                                            << ""
                                            << "The number of links has to be between 0 and 300.";
    QTest::newRow("7 blocks missing") << "@tpl" << 1 << "random"
                                      << "@missing"
                                      << ""
                                      << "@out"
                                      << ""
                                      << ""
                                      << "Your folder with Random Content Blocks doesn't exist!";
    QTest::newRow("8 blocks empty") << "@tpl" << 1 << "random"
                                    << "@pics"
                                    << ""
                                    << "@out"
                                    << ""
                                    << ""
                                    << "Your folder with random text files is empty!";
    // That the path exists is not enough: a folder in a field for a file gets the message for a
    // missing file.
    QTest::newRow("9 lines is a folder") << "@tpl" << 1 << "random"
                                         << ""
                                         << "@empty"
                                         << "@out"
                                         << ""
                                         << ""
                                         << "Your file with Random lines of text doesn't exist!";
    QTest::newRow("9 lines hidden") << "@tpl" << 1 << "random"
                                    << ""
                                    << "@hiddenfile"
                                    << "@out"
                                    << ""
                                    << ""
                                    << "Your file with Random lines of text doesn't exist!";
    // Zero lies within the 0 to 300 of check 6 and is turned down only by check 14. The empty save
    // folder is check 10, so it is reported first.
    QTest::newRow("10 count 0 and no save folder: save folder first")
        << "@tpl" << 1 << "0"
        << ""
        << ""
        << ""
        << ""
        << ""
        << "You have to specify a folder where you want the pages to be saved.";
    QTest::newRow("11 save folder missing") << "@tpl" << 1 << "random"
                                            << ""
                                            << ""
                                            << "@missing"
                                            << ""
                                            << ""
                                            << "The Save Folder you specified doesn't exist!";
    QTest::newRow("11 save folder is a blank") << "@tpl" << 1 << "random"
                                               << ""
                                               << ""
                                               << " "
                                               << ""
                                               << ""
                                               << "The Save Folder you specified doesn't exist!";
    QTest::newRow("12 articles missing")
        << "@tpl" << 1 << "random"
        << ""
        << ""
        << "@out"
        << "@missing"
        << ""
        << "Your folder with Articles you specified doesn't exist!";
    QTest::newRow("13 articles empty") << "@tpl" << 1 << "random"
                                       << ""
                                       << ""
                                       << "@out"
                                       << "@pics"
                                       << ""
                                       << "You didn't provide any random content files.";
    QTest::newRow("14 count 0") << "@tpl" << 1 << "0"
                                << ""
                                << ""
                                << "@out"
                                << ""
                                << ""
                                << "The number of links must be greater than 0.";
    // 0.4 is greater than 0 as typed but rounds to 0, so the check has to look at the rounded
    // count.
    QTest::newRow("14 count 0.4") << "@tpl" << 1 << "0.4"
                                  << ""
                                  << ""
                                  << "@out"
                                  << ""
                                  << ""
                                  << "The number of links must be greater than 0.";
    QTest::newRow("15 index is a folder") << "@tpl" << 1 << "random"
                                          << ""
                                          << ""
                                          << "@out"
                                          << ""
                                          << "@empty"
                                          << "Your Index Template file doesn't exist!";
    // With a separator at its end the path of an existing file reads like that of a folder, and it
    // must not be accepted as a file.
    QTest::newRow("15 index with trailing separator") << "@tpl" << 1 << "random"
                                                      << ""
                                                      << ""
                                                      << "@out"
                                                      << ""
                                                      << "@file/"
                                                      << "Your Index Template file doesn't exist!";
}

// Each row breaks two checks. Read in turn they form a chain: templates, keywords, save folder,
// site address, and last the keywords as page names.
void TestValidation::severalFaultsGiveTheFirstCheck_data()
{
    QTest::addColumn<bool>("templates");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<bool>("saveFolder");
    QTest::addColumn<QString>("siteAddress");
    QTest::addColumn<QString>("message");
    QTest::newRow("no templates and no keywords: the templates come first")
        << false << QStringList() << true << QString()
        << "You have to enter the folder where you stored the templates.";
    QTest::newRow("no keywords and no save folder: the keywords come first")
        << true << QStringList() << false << QString() << "You have to enter at least 1 keyword.";
    QTest::newRow("no save folder and a bad site address: the save folder comes first")
        << true << QStringList {"a"} << false << "ftp://x"
        << "You have to specify a folder where you want the pages to be saved.";
    // The address holds an ESC character, which with [2J clears the screen on many terminals, so
    // the message must show it as the four characters \x1b. In the source the hex escape ends
    // before the bracket because that is no hex digit.
    QTest::newRow("a bad site address and a bad name: the address comes first, shown escaped")
        << true << QStringList {"a/b"} << true << "http://\x1b[2J"
        << "The site address \"http://\\x1b[2J\" is not an http:// or https:// address with a "
           "host.";
}

void TestValidation::severalFaultsGiveTheFirstCheck()
{
    QFETCH(bool, templates);
    QFETCH(QStringList, keywords);
    QFETCH(bool, saveFolder);
    QFETCH(QString, siteAddress);
    QFETCH(QString, message);
    ProjectSettings s;
    // The link fields are left as a new ProjectSettings has them; the expected messages rely on
    // those values passing the count checks.
    s.templateFolder = templates ? pathOf("@tpl") : QString();
    s.saveFolder = saveFolder ? pathOf("@out") : QString();
    s.keywords = keywords;
    s.siteAddress = siteAddress;
    QCOMPARE(zelvaro::firstRefusal(s).message(), message);
}

void TestValidation::nameRefusalComesAfterTheOtherChecks()
{
    ProjectSettings s;
    s.templateFolder = pathOf("@tpl");
    s.saveFolder = pathOf("@out");
    // All three keywords hold characters that need care, but the missing index template set below
    // is the earlier fault and has to be reported alone.
    s.keywords
        = {"a/b", QString("d") + QChar(0x1b) + "/", QString("c") + QChar(0x1f) + QChar(0x7f)};
    s.indexTemplate = pathOf("@missing");
    QCOMPARE(
        zelvaro::firstRefusal(s).message(), QString("Your Index Template file doesn't exist!"));
    s.indexTemplate.clear();
    // With the template fault gone and "a/b" taken out, the keyword made of d, ESC and a slash
    // comes first. The reason given is the slash, and the ESC shows only in escaped form. The
    // keyword after it is not mentioned, since a single refusal is given.
    s.keywords.removeFirst();
    QCOMPARE(zelvaro::firstRefusal(s).message(),
        QString("The keyword \"d\\x1b/\" cannot be used as a page name: a file name cannot hold "
                "\"/\", \"\\\" or NUL."));
}

void TestValidation::acceptedLinkCountIsHandedOn_data()
{
    QTest::addColumn<QString>("links"); // "random" or the typed count
    QTest::addColumn<int>("handedOn"); // -2: left as it was, the settings being refused

    // The expected value must differ from -2, because the test reads -2 as "refused".
    QTest::newRow("the random mode hands on RandomLinkCount") << "random" << RandomLinkCount;
    QTest::newRow("a whole count is handed on") << "7" << 7;
    // 2.5 lies halfway between 2 and 3 and goes to the even one; rounding half up would give 3.
    // The blanks around the number are ignored.
    QTest::newRow("a fraction is rounded half to even") << " 2.5 " << 2;
    QTest::newRow("the largest count is handed on") << "300" << MaxLinkCount;
    QTest::newRow("a count past the largest is refused") << "301" << -2;
    QTest::newRow("no links is refused") << "0" << -2;
}

void TestValidation::acceptedLinkCountIsHandedOn()
{
    QFETCH(QString, links);
    QFETCH(int, handedOn);

    ProjectSettings s;
    s.templateFolder = pathOf("@tpl");
    s.saveFolder = pathOf("@out");
    s.keywords = {"k"};
    s.linkMode = links == u"random" ? LinkMode::Random : LinkMode::Specific;
    // In the random row this stores the word random as the count, which is no number and must not
    // matter in that mode.
    s.linkCount = links;
    // No accepted row expects -2, so finding it after the call shows that a refusal left the
    // caller's variable alone.
    int handed = -2;
    const QString refusal = zelvaro::firstRefusal(s, &handed).message();
    QCOMPARE(refusal.isEmpty(), handedOn != -2);
    QCOMPARE(handed, handedOn);
    // What a composer made without validation would take agrees.
    if (refusal.isEmpty())
        QCOMPARE(linksPerBlock(s), handedOn);
}

void TestValidation::firstRefusal()
{
    QFETCH(QString, templates);
    QFETCH(int, keywords);
    QFETCH(QString, links);
    QFETCH(QString, blocks);
    QFETCH(QString, lines);
    QFETCH(QString, save);
    QFETCH(QString, articles);
    QFETCH(QString, index);
    QFETCH(QString, message);

    ProjectSettings s;
    s.templateFolder = pathOf(templates);
    // The number keeps the keywords distinct, and the text is fit for a page name, so only how
    // many there are can matter.
    for (int i = 0; i < keywords; ++i)
        s.keywords.append(QStringLiteral("kw %1").arg(i));
    s.linkMode = links == u"random" ? LinkMode::Random : LinkMode::Specific;
    // Random rows get a count that would be refused in specific mode, so every one that passes
    // also shows that the random mode ignores the field.
    s.linkCount = links == u"random" ? QStringLiteral("not a number") : links;
    s.contentBlockFolder = pathOf(blocks);
    s.linesFile = pathOf(lines);
    s.saveFolder = pathOf(save);
    s.articleFolder = pathOf(articles);
    // The separator is added here because this row needs the path of the fixture's file with a
    // slash put after it.
    s.indexTemplate = index == u"@file/" ? pathOf("@file") + u'/' : pathOf(index);
    // The qualified name is needed because the test slot firstRefusal hides the free function
    // inside this class.
    const InputRefusal refusal = zelvaro::firstRefusal(s);
    // The two answers must agree: accepted() is true exactly when there is no message.
    QCOMPARE(refusal.accepted(), message.isEmpty());
    QCOMPARE(refusal.message(), message);
}

// No path is both a folder and a file. Hidden entries are neither, and so get the same refusal as
// something missing.
void TestValidation::existenceTests_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("file");
    QTest::newRow("folder") << "@empty" << true << false;
    QTest::newRow("folder with trailing separator") << "@out/" << true << false;
    QTest::newRow("file") << "@file" << false << true;
    QTest::newRow("hidden folder") << "@hidden" << false << false;
    QTest::newRow("hidden file") << "@hiddenfile" << false << false;
    QTest::newRow("nothing") << "@missing" << false << false;
    // QDir takes an empty path as the current folder, so a test resting on QDir alone would say
    // yes here.
    QTest::newRow("empty text") << "" << false << false;
    // A leading dot marks a hidden name on Unix, but "." and ".." are real folders that a user may
    // type, so they are excepted from that rule.
    QTest::newRow("current folder is not hidden") << "." << true << false;
    QTest::newRow("parent folder is not hidden") << ".." << true << false;
    // The root folder has entries, so the star would match some of them if it were read as a
    // pattern. As a plain name it leads to nothing.
    QTest::newRow("no wildcards") << "/*" << false << false;
}

void TestValidation::existenceTests()
{
    QFETCH(QString, path);
    QFETCH(bool, folder);
    QFETCH(bool, file);
    QCOMPARE(isUsableFolder(pathOf(path)), folder);
    QCOMPARE(isUsableFile(pathOf(path)), file);
}

// A FIFO has no message of its own. In a file field it counts as a missing file, and a folder that
// offers only links to one counts as empty.
void TestValidation::specialFilesAreRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::newRow("FIFO as the lines file") << "lines"
                                            << "Your file with Random lines of text doesn't exist!";
    QTest::newRow("FIFO as the index template") << "index"
                                                << "Your Index Template file doesn't exist!";
    QTest::newRow("templates that are all links to a FIFO")
        << "templates"
        << "You didn't provide any templates.Templates can be only .html,.htm and .txt files.";
    QTest::newRow("content blocks that are all links to a FIFO")
        << "blocks"
        << "Your folder with random text files is empty!";
}

void TestValidation::specialFilesAreRefused()
{
    // Counted and checked the way the run reads them: a FIFO would hold it for ever.
    QFETCH(QString, field);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The FIFO ends in .txt and the link to it in .htm, both accepted for templates, so the
    // refusal has to come from the kind of file and not from its name.
    const QString fifo = dir.filePath("fifo.txt");
    // Nothing ever writes to this FIFO, so a check that opened it for reading would hang the test.
    // The kind of file has to be found out without opening it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const QString linked = makeDir(dir.filePath("linked"));
    // On Unix this makes a symbolic link, so the path tests have to judge what the link leads to
    // and not the link itself.
    QVERIFY(QFile::link(fifo, linked + "/page.htm"));
    QVERIFY(!isUsableFile(fifo));
    QVERIFY(!isUsableFile(linked + "/page.htm"));

    ProjectSettings s;
    s.templateFolder = field == "templates" ? linked : pathOf("@tpl");
    s.keywords = {"k"};
    s.saveFolder = pathOf("@out");
    // One field at a time gets the FIFO while the others stay valid or empty, so the message
    // belongs to the field that the row names.
    if (field == "blocks")
        s.contentBlockFolder = linked;
    if (field == "lines")
        s.linesFile = fifo;
    if (field == "index")
        s.indexTemplate = linked + "/page.htm";
    QCOMPARE(zelvaro::firstRefusal(s).message(), message);
}

void TestValidation::saveFolderThatCannotBeListedIsAccepted()
{
    if (geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");
    // A run only enters the save folder and writes into it (chmod 333).
    QTemporaryDir dir;
    const QString out = makeDir(dir.filePath("out"));
    // Write and execute without read: files can be created under known names, but the folder
    // cannot be listed. A check that tried to read the folder would refuse one that a run can use.
    QVERIFY(QFile::setPermissions(out,
        QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup | QFile::ExeGroup
            | QFile::WriteOther | QFile::ExeOther));
    ProjectSettings s;
    s.templateFolder = pathOf("@tpl");
    s.keywords = {"k"};
    s.saveFolder = out;
    // The messages are only kept for now. A failing QCOMPARE leaves the function at once, so
    // comparing here would skip the steps below and leave the folder with its odd permissions.
    const QString refusal = zelvaro::firstRefusal(s).message();
    // One that cannot be entered stays refused.
    QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner));
    const QString closed = zelvaro::firstRefusal(s).message();
    // Full rights for the owner come back ahead of the comparisons, so the clean-up of the
    // temporary folder meets an ordinary one even if they fail.
    QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(refusal, QString());
    QCOMPARE(closed, QString("The Save Folder you specified doesn't exist!"));
}

// Only an empty field depends on the need: Required refuses it and WhenGiven lets it pass. A
// folder that is given to a check has to be just as usable as one for a run.
void TestValidation::saveFolderNeed_data()
{
    QTest::addColumn<QString>("save");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("message");

    // A missing path, a file and a hidden folder share this message, the same one a run gets in
    // check 11.
    const QString missing = "The Save Folder you specified doesn't exist!";
    QTest::newRow("a run needs a save folder")
        << "" << true << "You have to specify a folder where you want the pages to be saved.";
    QTest::newRow("a check or preview needs none") << "" << false << QString();
    QTest::newRow("one given to a check must still be usable: missing")
        << "@missing" << false << missing;
    QTest::newRow("one given to a check must still be usable: a file")
        << "@file" << false << missing;
    QTest::newRow("one given to a check must still be usable: hidden")
        << "@hidden" << false << missing;
    QTest::newRow("a usable one given to a check") << "@out" << false << QString();
}

void TestValidation::saveFolderNeed()
{
    QFETCH(QString, save);
    QFETCH(bool, required);
    QFETCH(QString, message);

    ProjectSettings s;
    s.templateFolder = pathOf("@tpl");
    s.keywords = {"k"};
    s.saveFolder = pathOf(save);
    // The null pointer stands where the link count would be handed on, which this test does not
    // ask for. The calls elsewhere that leave out the last argument refuse an empty save folder,
    // as Required does.
    QCOMPARE(zelvaro::firstRefusal(
                 s, nullptr, required ? SaveFolderNeed::Required : SaveFolderNeed::WhenGiven)
                 .message(),
        message);
}

// Gives this file a main of its own with a QCoreApplication and no display, so it builds into a
// test program separate from the settings tests.
QTEST_GUILESS_MAIN(TestValidation)
#include "tst_validation.moc"
