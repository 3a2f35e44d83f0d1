#include "common/Recorders.h"
#include "common/TestFiles.h"
#include "settings/InputValidation.h"
#include "settings/KeywordNames.h"
#include "settings/LinkCount.h"
#include "settings/RefusedField.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

// Folder names a row can use; each stands for a prepared path in the fixture.
//   @tpl   a templates folder with one .txt    @empty  an empty folder
//   @pics  a folder holding only pictures      @file   an ordinary file
//   @blocks a content-block folder             @hidden a hidden folder (.name)
//   @lines a lines file                        @missing a path naming nothing
class TestValidation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void linkCountValue_data();
    void linkCountValue();
    void siteAddress_data();
    void siteAddress();
    void firstRefusal_data();
    void firstRefusal();
    void checkInputShowsExactlyOneMessage();
    void keywordNames_data();
    void keywordNames();
    void refusedNamesAreShownEscaped_data();
    void refusedNamesAreShownEscaped();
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
    void refusedField_data();
    void refusedField();
    void unknownMessageIsAboutNoField();

private:
    QString pathOf(const QString &name) const;
    QTemporaryDir m_dir;
};

void TestValidation::initTestCase()
{
    writeFile(m_dir.filePath("tpl/page.txt"), "%%key word%%");
    makeDir(m_dir.filePath("empty"));
    writeFile(m_dir.filePath("pics/a.png"), "png");
    writeFile(m_dir.filePath("file.txt"), "x");
    writeFile(m_dir.filePath("blocks/b.htm"), "b");
    writeFile(m_dir.filePath(".hidden/page.txt"), "x");
    writeFile(m_dir.filePath("lines.txt"), "");
    writeFile(m_dir.filePath(".hiddenfile.txt"), "x");
    makeDir(m_dir.filePath("out"));
}

QString TestValidation::pathOf(const QString &name) const
{
    if (!name.startsWith(u'@'))
        return name;
    static const QHash<QString, QString> map = {{"@tpl", "tpl"}, {"@empty", "empty"},
        {"@pics", "pics"}, {"@file", "file.txt"}, {"@blocks", "blocks"}, {"@hidden", ".hidden"},
        {"@lines", "lines.txt"}, {"@missing", "nothing"}, {"@out", "out"}, {"@out/", "out/"},
        {"@hiddenfile", ".hiddenfile.txt"}};
    return m_dir.filePath(map.value(name));
}

void TestValidation::linkCountValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "25" << true << qint64(25);
    QTest::newRow("surrounding blanks") << "  25 " << true << qint64(25);
    QTest::newRow("half goes down to even") << "2.5" << true << qint64(2);
    QTest::newRow("half goes up to even") << "3.5" << true << qint64(4);
    QTest::newRow("300.5 rounds to 300") << "300.5" << true << qint64(300);
    QTest::newRow("just over a half rounds up")
        << "300.50000000000000000001" << true << qint64(301);
    QTest::newRow("0.4 is zero") << "0.4" << true << qint64(0);
    QTest::newRow("minus a half is zero") << "-0.5" << true << qint64(0);
    QTest::newRow("sign") << "+7" << true << qint64(7);
    QTest::newRow("negative") << "-1" << true << qint64(-1);
    QTest::newRow("exponent") << "1e2" << true << qint64(100);
    QTest::newRow("fraction and exponent") << "1.5E1" << true << qint64(15);
    QTest::newRow("negative exponent to a half") << "250e-2" << true << qint64(2);
    QTest::newRow("leading point") << ".6" << true << qint64(1);
    QTest::newRow("trailing point") << "5." << true << qint64(5);
    QTest::newRow("huge number") << "123456789012345678901234567890" << true << qint64(1000000);
    QTest::newRow("huge exponent") << "1e400000000000" << true << qint64(1000000);
    QTest::newRow("huge negative") << "-9e99" << true << qint64(-1000000);
    QTest::newRow("tiny") << "1e-99999" << true << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("blanks only") << "   " << false << qint64(0);
    QTest::newRow("word") << "ten" << false << qint64(0);
    QTest::newRow("comma decimal") << "1,5" << false << qint64(0);
    QTest::newRow("bare exponent") << "1e" << false << qint64(0);
    QTest::newRow("hex") << "0x10" << false << qint64(0);
    QTest::newRow("lone sign") << "-" << false << qint64(0);
    QTest::newRow("inner blank") << "1 0" << false << qint64(0);
}

void TestValidation::linkCountValue()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(qint64, value);
    const std::optional<qint64> got = zelvaro::linkCountValue(text);
    QCOMPARE(got.has_value(), numeric);
    if (numeric)
        QCOMPARE(*got, value);
}

void TestValidation::siteAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("usable");
    QTest::newRow("https with a host") << "https://example.com" << true;
    QTest::newRow("http with a path and a slash") << "http://example.com/pages/" << true;
    QTest::newRow("a port and upper-case scheme") << "HTTPS://example.com:8080/x" << true;
    QTest::newRow("non-ASCII host") << "https://bücher.example/" << true;
    QTest::newRow("ftp") << "ftp://example.com" << false;
    QTest::newRow("no scheme") << "example.com/pages" << false;
    QTest::newRow("scheme only") << "https://" << false;
    QTest::newRow("no host") << "http:///pages" << false;
    QTest::newRow("a blank in the host") << "https://exa mple.com" << false;
    QTest::newRow("a query") << "https://example.com/?p=1" << false;
    QTest::newRow("a fragment") << "https://example.com/#top" << false;
    QTest::newRow("a file address") << "file:///var/www" << false;
}

void TestValidation::siteAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, usable);
    QCOMPARE(isUsableSiteAddress(address), usable);
}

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
    QTest::newRow("all valid, every field set") << "@tpl" << 2 << "300"
                                                << "@blocks"
                                                << "@lines"
                                                << "@out/"
                                                << "@blocks"
                                                << "@file" << ok;
    QTest::newRow("32,767 keywords pass") << "@tpl" << MaxKeywords << "random"
                                          << ""
                                          << ""
                                          << "@out"
                                          << ""
                                          << "" << ok;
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
    QTest::newRow("2.5 links pass") << "@tpl" << 1 << "2.5"
                                    << ""
                                    << ""
                                    << "@out"
                                    << ""
                                    << "" << ok;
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
    QTest::newRow("15 index with trailing separator") << "@tpl" << 1 << "random"
                                                      << ""
                                                      << ""
                                                      << "@out"
                                                      << ""
                                                      << "@file/"
                                                      << "Your Index Template file doesn't exist!";
}

void TestValidation::keywordNames_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("pageKind");
    QTest::addColumn<QString>("why"); // empty: the name is usable
    const QString hidden = "a name starting with a dot makes a hidden page";
    const QString separator = "a file name cannot hold \"/\", \"\\\" or NUL";
    const int php = int(PageKind::Php), html = int(PageKind::Html);
    QTest::newRow("plain") << "blue widgets" << php << QString();
    QTest::newRow("empty") << "" << php << "an empty keyword gives a page without a name";
    QTest::newRow("dot") << "." << php << hidden;
    QTest::newRow("two dots") << ".." << php << hidden;
    QTest::newRow("hidden with a space") << ".hidden kw" << php << hidden;
    QTest::newRow("dot inside or at the end is fine") << "a.b..c." << php << QString();
    QTest::newRow("a blank is a usable name") << " " << php << QString();
    QTest::newRow("slash") << "x/y" << php << separator;
    QTest::newRow("backslash") << "x\\y" << php << separator;
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << php << separator;
    QTest::newRow("255 bytes with .php") << QString(251, u'x') << php << QString();
    QTest::newRow("256 bytes with .php")
        << QString(252, u'x') << php << "its file name would be 256 bytes long, more than 255";
    QTest::newRow("251 letters with .html")
        << QString(251, u'x') << html << "its file name would be 256 bytes long, more than 255";
    // Counted in bytes of the file name, not in characters.
    QTest::newRow("two-byte letters") << QString(126, QChar(0xe9)) << php
                                      << "its file name would be 256 bytes long, more than 255";
    QTest::newRow("apostrophe and question mark are fine") << "mom's pie?" << php << QString();
    const QString control = "a page name cannot hold control characters";
    QTest::newRow("a tab") << "a\tb" << php << control;
    QTest::newRow("a line feed") << "a\nb" << php << control;
    QTest::newRow("a carriage return") << "a\rb" << php << control;
    QTest::newRow("an escape byte") << "\x1b[2J" << php << control;
    QTest::newRow("DEL") << QString("a") + QChar(0x7f) << php << control;
    QTest::newRow("a byte that was not UTF-8") << QString::fromUtf8(
        "bad\xff") << php << "its text is not valid UTF-8 (\\ufffd marks where)";
    QTest::newRow("U+0080 and above are letters like any")
        << QString(QChar(0x85)) + "x" << php << QString();
}

void TestValidation::refusedNamesAreShownEscaped_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("message");
    QTest::newRow("an escape sequence that would clear the terminal")
        << "x\x1b[2J"
        << "The keyword \"x\\x1b[2J\" cannot be used as a page name: a page name cannot hold "
           "control characters.";
    QTest::newRow("a line break and a carriage return")
        << "a\r\nb"
        << "The keyword \"a\\x0d\\x0ab\" cannot be used as a page name: a page name cannot "
           "hold control characters.";
    QTest::newRow("two bytes that are not UTF-8, told apart from a plain name")
        << QString::fromUtf8("bad\xfe\xff")
        << "The keyword \"bad\\ufffd\\ufffd\" cannot be used as a page name: its text is not "
           "valid UTF-8 (\\ufffd marks where).";
}

void TestValidation::refusedNamesAreShownEscaped()
{
    QFETCH(QString, keyword);
    QFETCH(QString, message);
    QCOMPARE(keywordNameRefusal(keyword, PageKind::Php), message);
}

void TestValidation::keywordNames()
{
    QFETCH(QString, keyword);
    QFETCH(int, pageKind);
    QFETCH(QString, why);
    const QString refusal = keywordNameRefusal(keyword, PageKind(pageKind));
    if (why.isEmpty()) {
        QCOMPARE(refusal, QString());
    } else {
        QCOMPARE(refusal,
            "The keyword \"" + shownKeyword(keyword) + "\" cannot be used as a page name: " + why
                + ".");
    }
    ProjectSettings s;
    s.templateFolder = pathOf("@tpl");
    s.saveFolder = pathOf("@out");
    s.linesFile.clear();
    s.contentBlockFolder.clear();
    s.pageKind = PageKind(pageKind);
    s.keywords = {"fine", keyword, ".later"};
    QCOMPARE(zelvaro::firstRefusal(s),
        refusal.isEmpty() ? keywordNameRefusal(".later", PageKind(pageKind)) : refusal);
}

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
    s.templateFolder = templates ? pathOf("@tpl") : QString();
    s.saveFolder = saveFolder ? pathOf("@out") : QString();
    s.keywords = keywords;
    s.siteAddress = siteAddress;
    QCOMPARE(zelvaro::firstRefusal(s), message);
}

void TestValidation::nameRefusalComesAfterTheOtherChecks()
{
    ProjectSettings s;
    s.templateFolder = pathOf("@tpl");
    s.saveFolder = pathOf("@out");
    s.keywords
        = {"a/b", QString("d") + QChar(0x1b) + "/", QString("c") + QChar(0x1f) + QChar(0x7f)};
    s.indexTemplate = pathOf("@missing");
    QCOMPARE(zelvaro::firstRefusal(s), QString("Your Index Template file doesn't exist!"));
    s.indexTemplate.clear();
    s.keywords.removeFirst();
    QCOMPARE(zelvaro::firstRefusal(s),
        QString("The keyword \"d\\x1b/\" cannot be used as a page name: a file name cannot hold "
                "\"/\", \"\\\" or NUL."));
    RecordingPrompts prompts;
    QVERIFY(!checkInput(s, prompts));
    QCOMPARE(prompts.shown, QStringList {zelvaro::firstRefusal(s)});
}

void TestValidation::acceptedLinkCountIsHandedOn_data()
{
    QTest::addColumn<QString>("links"); // "random" or the typed count
    QTest::addColumn<int>("handedOn"); // -2: left as it was, the settings being refused

    QTest::newRow("the random mode hands on RandomLinkCount") << "random" << RandomLinkCount;
    QTest::newRow("a whole count is handed on") << "7" << 7;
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
    s.linkCount = links;
    int handed = -2;
    const QString refusal = zelvaro::firstRefusal(s, &handed);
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
    for (int i = 0; i < keywords; ++i)
        s.keywords.append(QStringLiteral("kw %1").arg(i));
    s.linkMode = links == u"random" ? LinkMode::Random : LinkMode::Specific;
    s.linkCount = links == u"random" ? QStringLiteral("not a number") : links;
    s.contentBlockFolder = pathOf(blocks);
    s.linesFile = pathOf(lines);
    s.saveFolder = pathOf(save);
    s.articleFolder = pathOf(articles);
    s.indexTemplate = index == u"@file/" ? pathOf("@file") + u'/' : pathOf(index);
    QCOMPARE(zelvaro::firstRefusal(s), message);
}

void TestValidation::checkInputShowsExactlyOneMessage()
{
    ProjectSettings s; // every field empty: many checks would fail, one is told
    RecordingPrompts prompts;
    QVERIFY(!checkInput(s, prompts));
    QCOMPARE(prompts.shown,
        QStringList {"You have to enter the folder where you stored the templates."});

    s.templateFolder = pathOf("@tpl");
    s.keywords = {"k"};
    s.saveFolder = pathOf("@out");
    prompts.shown.clear();
    QVERIFY(checkInput(s, prompts));
    QVERIFY(prompts.shown.isEmpty());
}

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
    QTest::newRow("empty text") << "" << false << false;
    QTest::newRow("current folder is not hidden") << "." << true << false;
    QTest::newRow("parent folder is not hidden") << ".." << true << false;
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
    const QString fifo = dir.filePath("fifo.txt");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const QString linked = makeDir(dir.filePath("linked"));
    QVERIFY(QFile::link(fifo, linked + "/page.htm"));
    QVERIFY(!isUsableFile(fifo));
    QVERIFY(!isUsableFile(linked + "/page.htm"));

    ProjectSettings s;
    s.templateFolder = field == "templates" ? linked : pathOf("@tpl");
    s.keywords = {"k"};
    s.saveFolder = pathOf("@out");
    if (field == "blocks")
        s.contentBlockFolder = linked;
    if (field == "lines")
        s.linesFile = fifo;
    if (field == "index")
        s.indexTemplate = linked + "/page.htm";
    QCOMPARE(zelvaro::firstRefusal(s), message);
}

void TestValidation::saveFolderThatCannotBeListedIsAccepted()
{
    if (geteuid() == 0)
        QSKIP("permission bits do not stop the superuser");
    // A run only enters the save folder and writes into it (chmod 333).
    QTemporaryDir dir;
    const QString out = makeDir(dir.filePath("out"));
    QVERIFY(QFile::setPermissions(out,
        QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup | QFile::ExeGroup
            | QFile::WriteOther | QFile::ExeOther));
    ProjectSettings s;
    s.templateFolder = pathOf("@tpl");
    s.keywords = {"k"};
    s.saveFolder = out;
    const QString refusal = zelvaro::firstRefusal(s);
    // One that cannot be entered stays refused.
    QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner));
    const QString closed = zelvaro::firstRefusal(s);
    QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(refusal, QString());
    QCOMPARE(closed, QString("The Save Folder you specified doesn't exist!"));
}

void TestValidation::saveFolderNeed_data()
{
    QTest::addColumn<QString>("save");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("message");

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
    QCOMPARE(zelvaro::firstRefusal(
                 s, nullptr, required ? SaveFolderNeed::Required : SaveFolderNeed::WhenGiven),
        message);
}

void TestValidation::refusedField_data()
{
    // Each row breaks one input of valid settings; the refusal firstRefusal gives for them is
    // mapped back to the input. In value and problem, @dir is the fixture's folder.
    QTest::addColumn<QString>("input"); // what the row sets: "templates", "keywords", ...
    QTest::addColumn<QString>("typed");
    QTest::addColumn<SettingsField>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("keywordRow");

    QTest::newRow("no templates folder: the field, nothing more to say")
        << "templates"
        << "" << SettingsField::TemplateFolder << ""
        << "" << -1;
    QTest::newRow("a templates folder that is a file")
        << "templates"
        << "@file" << SettingsField::TemplateFolder << "@dir/file.txt"
        << "@dir/file.txt is a file, not a folder" << -1;
    QTest::newRow("a templates folder of pictures")
        << "templates"
        << "@pics" << SettingsField::TemplateFolder << "@dir/pics"
        << "@dir/pics holds no .html, .htm or .txt file" << -1;
    QTest::newRow("no keywords") << "keywords"
                                 << "" << SettingsField::Keywords << ""
                                 << "" << -1;
    QTest::newRow("a keyword that cannot be a page name: its place")
        << "keywords"
        << "ok|.hidden|a/b" << SettingsField::Keywords << ".hidden"
        << "" << 1;
    QTest::newRow("an empty link count still has a problem")
        << "links"
        << "" << SettingsField::LinkCount << ""
        << "\"\" is no count from 1 to 300" << -1;
    QTest::newRow("a link count of 0") << "links"
                                       << "0" << SettingsField::LinkCount << "0"
                                       << "\"0\" is no count from 1 to 300" << -1;
    QTest::newRow("a content blocks folder that is not there")
        << "blocks"
        << "@missing" << SettingsField::ContentBlockFolder << "@dir/nothing"
        << "@dir/nothing does not exist" << -1;
    QTest::newRow("an empty content blocks folder")
        << "blocks"
        << "@empty" << SettingsField::ContentBlockFolder << "@dir/empty"
        << "@dir/empty holds no .html, .htm or .txt file" << -1;
    QTest::newRow("a hidden lines file")
        << "lines"
        << "@hiddenfile" << SettingsField::LinesFile << "@dir/.hiddenfile.txt"
        << "@dir/.hiddenfile.txt is hidden (its name starts with a dot); choose a visible one"
        << -1;
    QTest::newRow("an empty save folder") << "save"
                                          << "" << SettingsField::SaveFolder << ""
                                          << "" << -1;
    QTest::newRow("a hidden save folder")
        << "save"
        << "@hidden" << SettingsField::SaveFolder << "@dir/.hidden"
        << "@dir/.hidden is hidden (its name starts with a dot); choose a visible one" << -1;
    QTest::newRow("an articles folder of pictures")
        << "articles"
        << "@pics" << SettingsField::ArticleFolder << "@dir/pics"
        << "@dir/pics holds no .html, .htm or .txt file" << -1;
    QTest::newRow("an index template that is a folder")
        << "index"
        << "@empty" << SettingsField::IndexTemplate << "@dir/empty"
        << "@dir/empty is a folder, not a file" << -1;
    QTest::newRow("a site address without a scheme: its refusal names it")
        << "site"
        << "example.com" << SettingsField::SiteAddress << "example.com"
        << "" << -1;
}

void TestValidation::refusedField()
{
    QFETCH(QString, input);
    QFETCH(QString, typed);
    QFETCH(SettingsField, field);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    QFETCH(int, keywordRow);
    value.replace("@dir", m_dir.path());
    problem.replace("@dir", m_dir.path());

    ProjectSettings s;
    s.templateFolder = pathOf("@tpl");
    s.keywords = {"k"};
    s.saveFolder = pathOf("@out");
    const QString path = pathOf(typed);
    if (input == "templates")
        s.templateFolder = path;
    else if (input == "keywords")
        s.keywords = typed.isEmpty() ? QStringList() : typed.split(u'|');
    else if (input == "links") {
        s.linkMode = LinkMode::Specific;
        s.linkCount = typed;
    } else if (input == "blocks")
        s.contentBlockFolder = path;
    else if (input == "lines")
        s.linesFile = path;
    else if (input == "save")
        s.saveFolder = path;
    else if (input == "articles")
        s.articleFolder = path;
    else if (input == "index")
        s.indexTemplate = path;
    else if (input == "site")
        s.siteAddress = typed;
    const QString refusal = zelvaro::firstRefusal(s);
    QVERIFY(!refusal.isEmpty());

    const RefusedField refused = refusedFieldOf(s, refusal);
    QCOMPARE(refused.field, field);
    QCOMPARE(refused.value, value);
    QCOMPARE(refused.problem, problem);
    QCOMPARE(refused.keywordRow, keywordRow);
}

void TestValidation::unknownMessageIsAboutNoField()
{
    ProjectSettings s;
    s.keywords = {"k"};
    s.siteAddress = "example.com";
    for (const QString &message :
        {QString("The run was stopped."), QString("You have to enter at least 1 keyword"),
            QString("The site address \"other.com\" is not an http:// or https:// address with "
                    "a host.")}) {
        const RefusedField refused = refusedFieldOf(s, message);
        QCOMPARE(refused.field, SettingsField::None);
        QCOMPARE(refused.value, QString());
        QCOMPARE(refused.problem, QString());
        QCOMPARE(refused.keywordRow, -1);
    }
}

QTEST_GUILESS_MAIN(TestValidation)
#include "tst_validation.moc"
