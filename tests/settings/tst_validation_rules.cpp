/*
 * Checks the rules that judge user input before a run, with tables of rows that Qt Test feeds to a
 * test function one at a time. Three single rules, for link counts, site addresses and keywords,
 * are called directly; the keyword rule and the rest are also reached through firstRefusal, which
 * is given whole settings with something wrong in them. Expected texts are compared in full, so
 * any change in wording, spacing or punctuation of a message has to be made in the rows too. The
 * folders and files that the rows name come from one fixture shared by the tests that need paths.
 */
#include "InputFolders.h"

#include "settings/InputRefusal.h"
#include "settings/InputValidation.h"
#include "settings/KeywordNames.h"
#include "settings/LinkCount.h"

#include <QTest>

using namespace zelvaro;
using namespace zelvaro::test;

// What each input rule accepts and what its refusal carries. Rows name paths of the fixture
// (InputFolders) by "@name".
class TestValidationRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name, adding _data to the test's name, so both have
    // to be renamed together. A test runs once per row.
    void linkCountValue_data();
    void linkCountValue();
    void siteAddress_data();
    void siteAddress();
    void keywordNames_data();
    void keywordNames();
    void refusedNamesAreShownEscaped_data();
    void refusedNamesAreShownEscaped();
    void everyRuleCarriesItsField_data();
    void everyRuleCarriesItsField();

private:
    QString pathOf(const QString &name) const { return m_folders.pathOf(name); }
    // Built with the test object and kept until it goes, so the rows share the same folders and
    // none should change what is in them.
    InputFolders m_folders;
};

void TestValidationRules::linkCountValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "25" << true << qint64(25);
    QTest::newRow("surrounding blanks") << "  25 " << true << qint64(25);
    // A tie goes to the even neighbour: 2.5 lies between 2 and 3 and gives 2, while 3.5 in the
    // next row gives 4.
    QTest::newRow("half goes down to even") << "2.5" << true << qint64(2);
    QTest::newRow("half goes up to even") << "3.5" << true << qint64(4);
    // The tie at the upper limit also goes to the even side, so this text still counts as 300, not
    // 301.
    QTest::newRow("300.5 rounds to 300") << "300.5" << true << qint64(300);
    // A double cannot hold this many digits: it would become exactly 300.5 and round to 300.
    // Getting 301 requires deciding on the decimal text itself.
    QTest::newRow("just over a half rounds up")
        << "300.50000000000000000001" << true << qint64(301);
    QTest::newRow("0.4 is zero") << "0.4" << true << qint64(0);
    QTest::newRow("minus a half is zero") << "-0.5" << true << qint64(0);
    QTest::newRow("sign") << "+7" << true << qint64(7);
    QTest::newRow("negative") << "-1" << true << qint64(-1);
    QTest::newRow("exponent") << "1e2" << true << qint64(100);
    QTest::newRow("fraction and exponent") << "1.5E1" << true << qint64(15);
    // The exponent is applied before rounding: 250e-2 is 2.50, a tie again, and so gives 2.
    QTest::newRow("negative exponent to a half") << "250e-2" << true << qint64(2);
    QTest::newRow("leading point") << ".6" << true << qint64(1);
    QTest::newRow("trailing point") << "5." << true << qint64(5);
    // Numbers too large to hold are still numbers. They are cut to 1000000 or -1000000, far
    // outside 0 to 300, so they can be refused as out of range instead of as not numeric.
    QTest::newRow("huge number") << "123456789012345678901234567890" << true << qint64(1000000);
    // Here the exponent itself exceeds a 32-bit integer, so it must not wrap round while being
    // read.
    QTest::newRow("huge exponent") << "1e400000000000" << true << qint64(1000000);
    QTest::newRow("huge negative") << "-9e99" << true << qint64(-1000000);
    QTest::newRow("tiny") << "1e-99999" << true << qint64(0);
    // From here on the text is no number. The 0 in the last column is a filler that the test does
    // not compare.
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("blanks only") << "   " << false << qint64(0);
    QTest::newRow("word") << "ten" << false << qint64(0);
    QTest::newRow("comma decimal") << "1,5" << false << qint64(0);
    QTest::newRow("bare exponent") << "1e" << false << qint64(0);
    QTest::newRow("hex") << "0x10" << false << qint64(0);
    QTest::newRow("lone sign") << "-" << false << qint64(0);
    // Blanks are dropped at the ends only; one between digits makes the text no number.
    QTest::newRow("inner blank") << "1 0" << false << qint64(0);
}

void TestValidationRules::linkCountValue()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(qint64, value);
    // The qualifier is needed: inside the class the plain name finds the test slot, which takes no
    // argument.
    const std::optional<qint64> got = zelvaro::linkCountValue(text);
    // A failed QCOMPARE returns from the function, so the dereference below is reached only when a
    // value is there.
    QCOMPARE(got.has_value(), numeric);
    if (numeric)
        QCOMPARE(*got, value);
}

void TestValidationRules::siteAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("usable");
    QTest::newRow("https with a host") << "https://example.com" << true;
    QTest::newRow("http with a path and a slash") << "http://example.com/pages/" << true;
    // The scheme is matched without regard to case, and a port is allowed.
    QTest::newRow("a port and upper-case scheme") << "HTTPS://example.com:8080/x" << true;
    QTest::newRow("non-ASCII host") << "https://bücher.example/" << true;
    QTest::newRow("ftp") << "ftp://example.com" << false;
    QTest::newRow("no scheme") << "example.com/pages" << false;
    QTest::newRow("scheme only") << "https://" << false;
    // Three slashes leave the host empty, and "pages" is the path.
    QTest::newRow("no host") << "http:///pages" << false;
    QTest::newRow("a blank in the host") << "https://exa mple.com" << false;
    // Queries and fragments are valid in a URL, yet the rule refuses both.
    QTest::newRow("a query") << "https://example.com/?p=1" << false;
    QTest::newRow("a fragment") << "https://example.com/#top" << false;
    QTest::newRow("a file address") << "file:///var/www" << false;
}

// Only the yes or no is checked here; the wording of this refusal is covered by the site rows of
// everyRuleCarriesItsField.
void TestValidationRules::siteAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, usable);
    QCOMPARE(isUsableSiteAddress(address), usable);
}

void TestValidationRules::keywordNames_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("pageKind");
    QTest::addColumn<QString>("why"); // empty: the name is usable
    // These shared reasons are only the middle of a message. The test adds the opening with the
    // keyword before them and the full stop after.
    const QString hidden = "a name starting with a dot makes a hidden page";
    const QString separator = "a file name cannot hold \"/\", \"\\\" or NUL";
    const int php = int(PageKind::Php), html = int(PageKind::Html);
    QTest::newRow("plain") << "blue widgets" << php << QString();
    QTest::newRow("empty") << "" << php << "an empty keyword gives a page without a name";
    // A leading dot decides, so "." and ".." get the same reason as any hidden name. Dots
    // elsewhere are fine.
    QTest::newRow("dot") << "." << php << hidden;
    QTest::newRow("two dots") << ".." << php << hidden;
    QTest::newRow("hidden with a space") << ".hidden kw" << php << hidden;
    QTest::newRow("dot inside or at the end is fine") << "a.b..c." << php << QString();
    QTest::newRow("a blank is a usable name") << " " << php << QString();
    QTest::newRow("slash") << "x/y" << php << separator;
    QTest::newRow("backslash") << "x\\y" << php << separator;
    // Joined from parts because a conversion from a plain C string would stop at the NUL.
    QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << php << separator;
    // The extension counts towards the limit: 251 letters and the 4 bytes of .php make 255, which
    // just fits. One letter more makes 256.
    QTest::newRow("255 bytes with .php") << QString(251, u'x') << php << QString();
    QTest::newRow("256 bytes with .php")
        << QString(252, u'x') << php << "its file name would be 256 bytes long, more than 255";
    // The .html extension takes 5 bytes, so the 251 letters that fit with .php now give 256. In
    // the next row U+00E9 takes two bytes in UTF-8: 126 * 2 + 4 = 256.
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
    // fromUtf8 turns the bad byte into U+FFFD, so that character is what the rule can see of the
    // damage.
    QTest::newRow("a byte that was not UTF-8") << QString::fromUtf8(
        "bad\xff") << php << "its text is not valid UTF-8 (\\ufffd marks where)";
    // Unicode classes U+0085 as a control character, so a check by character category would
    // wrongly refuse this row.
    QTest::newRow("U+0080 and above are letters like any")
        << QString(QChar(0x85)) + "x" << php << QString();
}

// The messages are spelled out here on purpose. keywordNames builds its expected text with
// shownKeyword, so a mistake in the escaping would appear on both sides there and go unnoticed.
void TestValidationRules::refusedNamesAreShownEscaped_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("message");
    QTest::newRow("an escape sequence that would clear the terminal")
        << "x\x1b[2J"
        << "The keyword \"x\\x1b[2J\" cannot be used as a page name: a page name cannot hold "
           "control characters.";
    // Each control character becomes a backslash, an x and two hex digits, in its original order.
    QTest::newRow("a line break and a carriage return")
        << "a\r\nb"
        << "The keyword \"a\\x0d\\x0ab\" cannot be used as a page name: a page name cannot "
           "hold control characters.";
    QTest::newRow("two bytes that are not UTF-8, told apart from a plain name")
        << QString::fromUtf8("bad\xfe\xff")
        << "The keyword \"bad\\ufffd\\ufffd\" cannot be used as a page name: its text is not "
           "valid UTF-8 (\\ufffd marks where).";
}

void TestValidationRules::refusedNamesAreShownEscaped()
{
    QFETCH(QString, keyword);
    QFETCH(QString, message);
    QCOMPARE(keywordNameRefusal(keyword, PageKind::Php), message);
}

void TestValidationRules::keywordNames()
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
    // Second half: the same keyword is judged again inside whole settings whose other inputs are
    // meant to pass, so that a keyword is what gets refused.
    ProjectSettings s;
    s.templateFolder = pathOf("@tpl");
    s.saveFolder = pathOf("@out");
    s.linesFile.clear();
    s.contentBlockFolder.clear();
    s.pageKind = PageKind(pageKind);
    // The keyword stands between a good and a bad one. If it is usable, the check must move on and
    // refuse ".later"; if not, as with "x/y", its own message must come first.
    s.keywords = {"fine", keyword, ".later"};
    QCOMPARE(zelvaro::firstRefusal(s).message(),
        refusal.isEmpty() ? keywordNameRefusal(".later", PageKind(pageKind)) : refusal);
}

void TestValidationRules::everyRuleCarriesItsField_data()
{
    // Each row breaks one input of valid settings. The refusal names its rule, the field and
    // keyword row a front end points at, and the message shown: the right message on the wrong
    // field fails. In value, message and problem, @dir is the fixture's folder.
    QTest::addColumn<QString>("input"); // what the row sets: "templates", "keywords", ...
    QTest::addColumn<QString>("typed");
    QTest::addColumn<InputRule>("rule");
    QTest::addColumn<SettingsField>("field");
    // Counted from 0; -1 means that the refusal points at no single keyword.
    QTest::addColumn<int>("keywordRow");
    QTest::addColumn<QString>("value");
    // 0 for rules that have no limit to report.
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("problem");

    // The typed parameters convert each argument to its column's type, which Qt Test insists on: a
    // bare 0 streamed into the limit column would be an int, not a qint64.
    const auto add = [](const char *name, const QString &input, const QString &typed,
                         InputRule rule, SettingsField field, int keywordRow, const QString &value,
                         qint64 limit, const QString &message, const QString &problem) {
        QTest::newRow(name) << input << typed << rule << field << keywordRow << value << limit
                            << message << problem;
    };
    using enum InputRule;
    using F = SettingsField;
    const QString noCount = "is no count from 1 to 300";
    const QString noSource = "holds no .html, .htm or .txt file";
    const QString hidden = "is hidden (its name starts with a dot); choose a visible one";

    add("no templates folder: the field, nothing more to say", "templates", "", NoTemplateFolder,
        F::TemplateFolder, -1, "", 0,
        "You have to enter the folder where you stored the templates.", "");
    add("a templates folder that is a file", "templates", "@file", UnusableTemplateFolder,
        F::TemplateFolder, -1, "@dir/file.txt", 0,
        "You have entered an invalid template directory.", "@dir/file.txt is a file, not a folder");
    add("a templates folder of pictures", "templates", "@pics", NoTemplates, F::TemplateFolder, -1,
        "@dir/pics", 0,
        "You didn't provide any templates.Templates can be only .html,.htm and .txt files.",
        "@dir/pics " + noSource);
    add("no keywords", "keywords", "", NoKeywords, F::Keywords, -1, "", 0,
        "You have to enter at least 1 keyword.", "");
    // The refusal concerns the list as a whole, hence row -1 and an empty value.
    add("one keyword past the limit: the list, no row", "many keywords", "", TooManyKeywords,
        F::Keywords, -1, "", MaxKeywords,
        "The keyword list holds at most 32767 keywords; 32768 were given.", "");
    add("a link count that is no number", "links", "many", LinkCountNotANumber, F::LinkCount, -1,
        "many", MaxLinkCount, "You have to enter a numeric value as the number of links.",
        "\"many\" " + noCount);
    add("an empty link count still has a problem", "links", "", LinkCountNotANumber, F::LinkCount,
        -1, "", MaxLinkCount, "You have to enter a numeric value as the number of links.",
        "\"\" " + noCount);
    // The value keeps the raw escape byte; only the text meant for display is escaped.
    add("a link count with an escape byte is shown escaped", "links", "3\x1b[2J",
        LinkCountNotANumber, F::LinkCount, -1, "3\x1b[2J", MaxLinkCount,
        "You have to enter a numeric value as the number of links.", "\"3\\x1b[2J\" " + noCount);
    add("a link count past the limit", "links", "301", LinkCountOutOfRange, F::LinkCount, -1, "301",
        MaxLinkCount, "The number of links has to be between 0 and 300.", "\"301\" " + noCount);
    add("a content blocks folder that is not there", "blocks", "@missing",
        UnusableContentBlockFolder, F::ContentBlockFolder, -1, "@dir/nothing", 0,
        "Your folder with Random Content Blocks doesn't exist!", "@dir/nothing does not exist");
    add("an empty content blocks folder", "blocks", "@empty", NoContentBlocks,
        F::ContentBlockFolder, -1, "@dir/empty", 0, "Your folder with random text files is empty!",
        "@dir/empty " + noSource);
    add("a hidden lines file", "lines", "@hiddenfile", UnusableLinesFile, F::LinesFile, -1,
        "@dir/.hiddenfile.txt", 0, "Your file with Random lines of text doesn't exist!",
        "@dir/.hiddenfile.txt " + hidden);
    add("no save folder", "save", "", NoSaveFolder, F::SaveFolder, -1, "", 0,
        "You have to specify a folder where you want the pages to be saved.", "");
    add("a hidden save folder", "save", "@hidden", UnusableSaveFolder, F::SaveFolder, -1,
        "@dir/.hidden", 0, "The Save Folder you specified doesn't exist!",
        "@dir/.hidden " + hidden);
    add("an articles folder that is a file", "articles", "@file", UnusableArticleFolder,
        F::ArticleFolder, -1, "@dir/file.txt", 0,
        "Your folder with Articles you specified doesn't exist!",
        "@dir/file.txt is a file, not a folder");
    add("an articles folder of pictures", "articles", "@pics", NoArticles, F::ArticleFolder, -1,
        "@dir/pics", 0, "You didn't provide any random content files.", "@dir/pics " + noSource);
    // Zero is within the range named by the out-of-range message, so it has a rule of its own.
    add("a link count of 0", "links", "0", NoLinks, F::LinkCount, -1, "0", MaxLinkCount,
        "The number of links must be greater than 0.", "\"0\" " + noCount);
    add("an index template that is a folder", "index", "@empty", UnusableIndexTemplate,
        F::IndexTemplate, -1, "@dir/empty", 0, "Your Index Template file doesn't exist!",
        "@dir/empty is a folder, not a file");
    add("a site address without a scheme", "site", "example.com", UnusableSiteAddress,
        F::SiteAddress, -1, "example.com", 0,
        "The site address \"example.com\" is not an http:// or https:// address with a host.",
        "\"example.com\" is not an http:// or https:// address with a host");
    add("a site address with control bytes, escaped alike in message and problem", "site",
        "http://x\r\n\x1b[2J", UnusableSiteAddress, F::SiteAddress, -1, "http://x\r\n\x1b[2J", 0,
        "The site address \"http://x\\x0d\\x0a\\x1b[2J\" is not an http:// or https:// address "
        "with a host.",
        "\"http://x\\x0d\\x0a\\x1b[2J\" is not an http:// or https:// address with a host");
    // Keywords are separated by "|". Row 0 is fine, and rows 1 and 2 are both unusable, so the
    // refusal must name row 1.
    add("a keyword that cannot be a page name: its row", "keywords", "ok|.hidden|a/b",
        UnusablePageName, F::Keywords, 1, ".hidden", 0,
        "The keyword \".hidden\" cannot be used as a page name: a name starting with a dot "
        "makes a hidden page.",
        "");
    // The same bad keyword stands in rows 1 and 3, and the earlier one is reported.
    add("two keywords refused alike: the first one's row", "keywords", "ok|a/b|ok|a/b",
        UnusablePageName, F::Keywords, 1, "a/b", 0,
        "The keyword \"a/b\" cannot be used as a page name: a file name cannot hold \"/\", "
        "\"\\\" or NUL.",
        "");
    // The report path travels in RunFiles, not in ProjectSettings, so there is no settings field
    // to point at.
    add("a report path where a folder stands: about no field of the settings", "report", "@empty",
        BlockedReportFile, F::None, -1, "@dir/empty", 0,
        "The report cannot be written to \"@dir/empty\": a folder stands there.", "");
}

void TestValidationRules::everyRuleCarriesItsField()
{
    QFETCH(QString, input);
    QFETCH(QString, typed);
    QFETCH(InputRule, rule);
    QFETCH(SettingsField, field);
    QFETCH(int, keywordRow);
    QFETCH(QString, value);
    QFETCH(qint64, limit);
    QFETCH(QString, message);
    QFETCH(QString, problem);
    // Changes this row's local copies. The typed text is left out because pathOf resolves its "@"
    // names.
    for (QString *text : {&value, &message, &problem})
        text->replace("@dir", m_folders.path());

    // Starts from valid settings; the branches below then break one input.
    ProjectSettings s;
    s.templateFolder = pathOf("@tpl");
    s.keywords = {"k"};
    s.saveFolder = pathOf("@out");
    RunFiles files;
    const QString path = pathOf(typed);
    // A misspelt input name matches no branch and leaves the settings valid, which the accepted()
    // check then reports. Empty keyword text needs its own case, since split would return a list
    // holding one empty keyword instead of no keywords.
    if (input == "templates")
        s.templateFolder = path;
    else if (input == "keywords")
        s.keywords = typed.isEmpty() ? QStringList() : typed.split(u'|');
    else if (input == "many keywords") {
        s.keywords.clear();
        // The bound is inclusive, giving the numbers 0 to 32767: 32768 keywords, one more than
        // allowed.
        for (int i = 0; i <= MaxKeywords; ++i)
            s.keywords.append(QString::number(i));
    } else if (input == "links") {
        // The mode is set along with the count, so the row does not depend on the default mode.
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
    else if (input == "report")
        files.reportFile = path;

    const InputRefusal refused = zelvaro::firstRefusal(s, files);
    // Comes first because the comparisons below make sense only for a refusal. After it the rule
    // is compared before its details, so a wrong rule is reported as such.
    QVERIFY(!refused.accepted());
    QCOMPARE(refused.rule, rule);
    QCOMPARE(refused.field, field);
    QCOMPARE(refused.keywordRow, keywordRow);
    QCOMPARE(refused.value, value);
    QCOMPARE(refused.limit, limit);
    QCOMPARE(refused.message(), message);
    QCOMPARE(refused.problem(), problem);
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc include has
// to follow the class and carry this source file's name, because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestValidationRules)
#include "tst_validation_rules.moc"
