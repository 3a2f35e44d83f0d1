/*
 * Checks how delimited text becomes a DataTable, how bad input is refused, and how a table is
 * edited afterwards. Most inputs are read twice, once whole through readDataFile() and once byte
 * by byte through a DataFileParser, and both ways must give the same table or the same refusal. A
 * parser is fed until feed() returns false or the bytes end, then finished, then asked for its
 * table. headerOf() and rowsOf() flatten a table to text, so data rows can state expected results
 * as literals. The edit tests build their tables with tableOf() and compare the same text after
 * the change.
 */
#include "common/TestFiles.h"
#include "platform/FileSystemError.h"
#include "settings/DataFile.h"
#include "settings/DataFileParser.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace zelvaro;
using namespace zelvaro::test;

namespace {

// The header as "name|name", the keyword column marked with a '*'.
QByteArray headerOf(const DataTable &table)
{
    // A table without columns gives empty bytes, the header expected when a keyword is typed into
    // a plain list.
    QByteArrayList names;
    for (qsizetype c = 0; c < table.columnCount(); ++c)
        names.append((c == table.keywordColumn() ? "*" : "") + table.columnNames().at(c));
    return names.join('|');
}

// Each row as "line: cell|cell".
QByteArrayList rowsOf(const DataTable &table)
{
    // The number is the file line the row starts on, or 0 for a row that came from a typed
    // keyword. Cells are joined as they are, line breaks included.
    QByteArrayList rows;
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        QByteArrayList cells;
        for (qsizetype c = 0; c < table.columnCount(); ++c)
            cells.append(table.cell(r, c).toByteArray());
        rows.append(QByteArray::number(table.lineOf(r)) + ": " + cells.join('|'));
    }
    return rows;
}

// The same bytes handed over one at a time, as a slow pipe would.
DataReading readByteByByte(const QByteArray &bytes, const QString &subject, bool tabSeparated)
{
    // This splits CR LF pairs, doubled quotes, the byte order mark and multi-byte characters
    // between calls, so it fails if the parser judges any of them from one block alone.
    DataFileParser parser(subject, tabSeparated);
    for (const char c : bytes) {
        // The view covers a loop variable, so the parser has to copy what it keeps. False means
        // the input is already refused and more bytes are pointless.
        if (!parser.feed(QByteArrayView(&c, 1)))
            break;
    }
    // The result can be ignored: a refusal, from here or from feed(), is read on the next line.
    parser.finish();
    return {parser.takeTable(), parser.refusal()};
}

QByteArray keywordRows(int count)
{
    QByteArray bytes = "keyword\n";
    for (int i = 0; i < count; ++i)
        bytes += "k" + QByteArray::number(i) + '\n';
    return bytes;
}

// The table of data bytes that must be accepted.
DataTable tableOf(const QByteArray &bytes)
{
    DataFileParser parser(QStringLiteral("The data file \"t.csv\""), false);
    // The result of feed() is not needed, because finish() also returns false after an earlier
    // refusal.
    parser.feed(bytes);
    // QVERIFY returns without a value and cannot be used in a function that returns a table. A
    // refused fixture is a mistake in the test itself, so the whole program stops.
    if (!parser.finish())
        qFatal("fixture refused: %s", qPrintable(parser.refusal()));
    return parser.takeTable();
}

} // namespace

class TestDataFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialects_data();
    void dialects();
    void refusals_data();
    void refusals();
    void standardInputIsNamedAsSuch();
    void streamPastTheSizeLimit();
    void fileOverTheSizeLimitIsRefusedUnread();
    void unreadableFiles_data();
    void unreadableFiles();
    void rowsAddedToAList_data();
    void rowsAddedToAList();
    void removingARowKeepsTheOthers_data();
    void removingARowKeepsTheOthers();
    void placeholderColumnsLeaveOutTheKeyword();
    void removingSeveralRowsKeepsTheOthers_data();
    void removingSeveralRowsKeepsTheOthers();
    void anEditedKeywordKeepsItsCells_data();
    void anEditedKeywordKeepsItsCells();

private:
    // One folder serves the whole run. Data rows share names such as cities.csv, and each writes
    // its file again before reading it.
    QTemporaryDir m_dir;
};

void TestDataFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // unreadableFiles_data() expects the system's messages in English, which another locale would
    // change.
    useUntranslatedSystemMessages();
}

void TestDataFile::dialects_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("header");
    // An empty list does not mean an empty table: it marks the row with the largest file, which
    // dialects() checks by its last row instead of by 32767 literals.
    QTest::addColumn<QByteArrayList>("rows");

    QTest::newRow("commas and LF")
        << "cities.csv" << QByteArray("keyword,city\nboston,Boston\nnew york,New York\n")
        << QByteArray("*keyword|city")
        << QByteArrayList {"2: boston|Boston", "3: new york|New York"};
    QTest::newRow("a quoted delimiter stays in its cell")
        << "cities.csv" << QByteArray("keyword,intro\nboston,\"Hub, of the universe\"\n")
        << QByteArray("*keyword|intro") << QByteArrayList {"2: boston|Hub, of the universe"};
    QTest::newRow("a quoted CR LF stays in its cell and counts as a line")
        << "cities.csv" << QByteArray("keyword,intro\r\nboston,\"two\r\nlines\"\r\nnyc,x\r\n")
        << QByteArray("*keyword|intro") << QByteArrayList {"2: boston|two\r\nlines", "4: nyc|x"};
    // In the last row's first cell the outer quotes enclose it and each inner pair gives one
    // quote, which leaves "q" with its quotes.
    QTest::newRow("a doubled quote is one quote")
        << "cities.csv" << QByteArray("keyword,intro\nb,\"say \"\"hi\"\"\"\n\"\"\"q\"\"\",x\n")
        << QByteArray("*keyword|intro") << QByteArrayList {"2: b|say \"hi\"", "3: \"q\"|x"};
    // Six quotes are two that enclose and two pairs, so the cell is two quotes; two quotes are an
    // empty cell; four are a single quote.
    QTest::newRow("quoted cells holding only quotes, or nothing")
        << "cities.csv" << QByteArray("keyword,a,b\n\"\"\"\"\"\",\"\",\"\"\"\"\n")
        << QByteArray("*keyword|a|b") << QByteArrayList {"2: \"\"||\""};
    QTest::newRow("a doubled quote just before a quoted line break")
        << "cities.csv" << QByteArray("keyword,intro\nb,\"x\"\"\ny\"\nc,\"\"\"\"\n")
        << QByteArray("*keyword|intro") << QByteArrayList {"2: b|x\"\ny", "4: c|\""};
    QTest::newRow("a quoted cell that closes on its line, then one that does not")
        << "cities.csv" << QByteArray("keyword,a,b\n\"k\",\"A\",\"B\r\nB\"\r\nl,\"\",m\r\n")
        << QByteArray("*keyword|a|b") << QByteArrayList {"2: k|A|B\r\nB", "4: l||m"};
    QTest::newRow("a byte order mark is not part of the first name")
        << "cities.csv" << QByteArray("\xef\xbb\xbfkeyword,city\nb,B\n")
        << QByteArray("*keyword|city") << QByteArrayList {"2: b|B"};
    // The header decides the delimiter: it has one semicolon and no comma, so the comma in 1,50 is
    // plain text.
    QTest::newRow("semicolons, with commas inside cells")
        << "prices.csv" << QByteArray("keyword;price\nb;1,50\n") << QByteArray("*keyword|price")
        << QByteArrayList {"2: b|1,50"};
    QTest::newRow("tabs found in the header")
        << "cities.txt" << QByteArray("keyword\tcity\nb\tBoston, MA\n")
        << QByteArray("*keyword|city") << QByteArrayList {"2: b|Boston, MA"};
    // Counting would find one comma and one tab in this header; the file name settles it for the
    // tab.
    QTest::newRow("a .tsv file is split at tabs whatever its header holds")
        << "cities.tsv" << QByteArray("keyword,x\tcity\nb,1\tB\n") << QByteArray("*keyword,x|city")
        << QByteArrayList {"2: b,1|B"};
    QTest::newRow("a .TAB file too")
        << "CITIES.TAB" << QByteArray("keyword,x\tcity\nb,1\tB\n") << QByteArray("*keyword,x|city")
        << QByteArrayList {"2: b,1|B"};
    // One comma and one semicolon: the comma wins, which leaves "b;c" as a name and "2;3" as a
    // cell.
    QTest::newRow("a tie goes to the comma") << "a.csv" << QByteArray("a,b;c\n1,2;3\n")
                                             << QByteArray("*a|b;c") << QByteArrayList {"2: 1|2;3"};
    // With the quoted ones counted, two semicolons would beat the one comma and the header would
    // be split wrongly.
    QTest::newRow("delimiters inside quotes are not counted")
        << "a.csv" << QByteArray("\"a;b;c\",d\n1,2\n") << QByteArray("*a;b;c|d")
        << QByteArrayList {"2: 1|2"};
    // A line of delimiters or of empty quoted cells is still a row; blank lines are those with
    // nothing on them at all.
    QTest::newRow("empty cells, an empty keyword among them")
        << "a.csv" << QByteArray("keyword,a,b\nk,,\n,x,\n\"\",\"\",\"\"\n")
        << QByteArray("*keyword|a|b") << QByteArrayList {"2: k||", "3: |x|", "4: ||"};
    QTest::newRow("no line break after the last row")
        << "a.csv" << QByteArray("keyword,city\nb,B") << QByteArray("*keyword|city")
        << QByteArrayList {"2: b|B"};
    QTest::newRow("no line break after a quoted last cell")
        << "a.csv" << QByteArray("keyword,city\nb,\"B\"") << QByteArray("*keyword|city")
        << QByteArrayList {"2: b|B"};
    QTest::newRow("a Keyword column that is not first")
        << "a.csv" << QByteArray("city,Keyword,state\nBoston,plumber boston,MA\n")
        << QByteArray("city|*Keyword|state") << QByteArrayList {"2: Boston|plumber boston|MA"};
    // The name is matched in any case and the first match wins; the later "keyword" is an ordinary
    // column.
    QTest::newRow("the first of two keyword columns in other cases")
        << "a.csv" << QByteArray("city,KEYWORD,keyword\nB,k,x\n")
        << QByteArray("city|*KEYWORD|keyword") << QByteArrayList {"2: B|k|x"};
    QTest::newRow("no keyword column: the first one")
        << "a.csv" << QByteArray("term,city\nb,B\n") << QByteArray("*term|city")
        << QByteArrayList {"2: b|B"};
    QTest::newRow("spaces are kept, in names and cells")
        << "a.csv" << QByteArray("keyword, city \n b , B \n") << QByteArray("*keyword| city ")
        << QByteArrayList {"2:  b | B "};
    QTest::newRow("blank lines are skipped but counted")
        << "a.csv" << QByteArray("\nkeyword,city\n\nb,B\n\r\n\nc,C\n\n")
        << QByteArray("*keyword|city") << QByteArrayList {"4: b|B", "7: c|C"};
    QTest::newRow("a lone CR ends a line")
        << "a.csv" << QByteArray("keyword,city\rb,B\rc,C") << QByteArray("*keyword|city")
        << QByteArrayList {"2: b|B", "3: c|C"};
    QTest::newRow("a single column")
        << "a.csv" << QByteArray("keyword\nalpha\n\"\"\nbeta gamma\n") << QByteArray("*keyword")
        << QByteArrayList {"2: alpha", "3: ", "4: beta gamma"};
    // Built-in names are matched in their exact case, unlike the keyword column's name, so these
    // two do not clash with %%article%% and %%key word%%.
    QTest::newRow("a built-in name in another case is a column like any other")
        << "a.csv" << QByteArray("keyword,Article,KEY WORD\nb,x,y\n")
        << QByteArray("*keyword|Article|KEY WORD") << QByteArrayList {"2: b|x|y"};
    // No column is called "keyword", so the first one is taken. The keyword column is left out of
    // the placeholder columns and so cannot clash with a built-in one.
    QTest::newRow("the keyword column may carry a built-in name")
        << "a.csv" << QByteArray("key word,city\nb,B\n") << QByteArray("*key word|city")
        << QByteArrayList {"2: b|B"};
    QTest::newRow("UTF-8 names and cells, bytes and placeholders kept")
        << "a.csv"
        << QByteArray(
               "keyword,Stadt,intro\nm\xc3\xbcnchen,M\xc3\xbcnchen,\"%%key word%% \xe2\x82\xac\"\n")
        << QByteArray("*keyword|Stadt|intro")
        << QByteArrayList {"2: m\xc3\xbcnchen|M\xc3\xbcnchen|%%key word%% \xe2\x82\xac"};
    // The lengths are given because a QByteArray made from a plain literal ends at the first NUL.
    // The input is 12 bytes of header line and 7 of row; the expected text is 9 bytes.
    QTest::newRow("a control byte and NUL inside a cell are kept")
        << "a.csv" << QByteArray("keyword,raw\nb,\x01x\0y\n", 19) << QByteArray("*keyword|raw")
        << QByteArrayList {QByteArray("2: b|\x01x\0y", 9)};
    QTest::newRow("32767 rows, the most a file may hold")
        << "a.csv" << keywordRows(MaxDataRows) << QByteArray("*keyword") << QByteArrayList {};
}

void TestDataFile::dialects()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, header);
    QFETCH(QByteArrayList, rows);

    const QString path = writeFile(m_dir.filePath(fileName), bytes);
    const DataReading read = readDataFile(path);
    QCOMPARE(read.refusal, QString());
    QCOMPARE(headerOf(read.table), header);
    if (rows.isEmpty()) {
        QCOMPARE(read.table.rowCount(), MaxDataRows);
        QCOMPARE(read.table.keyword(MaxDataRows - 1), "k32766");
        QCOMPARE(read.table.lineOf(MaxDataRows - 1), MaxDataRows + 1);
    } else {
        QCOMPARE(rowsOf(read.table), rows);
        QStringList keywords;
        for (const QByteArray &row : rows) {
            // For "2: boston|Boston" the cells start at index 3, after the colon and blank.
            // Splitting at '|' works as long as no expected cell holds that sign.
            const QByteArrayList cells = row.mid(row.indexOf(": ") + 2).split('|');
            keywords.append(QString::fromUtf8(cells.at(read.table.keywordColumn())));
        }
        QCOMPARE(read.table.keywords(), keywords);
    }

    // The parser sees bytes alone, so the caller has to tell it what the file name says about
    // tabs; without that the .tsv row would be split at its comma.
    const DataReading slow = readByteByByte(bytes, dataFileSubject(path), isTabSeparatedName(path));
    QCOMPARE(slow.refusal, QString());
    QVERIFY(slow.table == read.table);
}

void TestDataFile::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The part after the file's name. refusals() puts the subject with the path in front, since
    // the temporary path is not known here.
    QTest::addColumn<QString>("message");

    QTest::newRow("an empty file") << QByteArray() << "has no header line naming its columns.";
    QTest::newRow("a byte order mark alone")
        << QByteArray("\xef\xbb\xbf") << "has no header line naming its columns.";
    QTest::newRow("blank lines alone")
        << QByteArray("\n\r\n\r\n") << "has no header line naming its columns.";
    QTest::newRow("a header and no rows")
        << QByteArray("keyword,city\n") << "names its columns but has no rows.";
    QTest::newRow("a header and blank lines")
        << QByteArray("keyword,city\r\n\r\n\n") << "names its columns but has no rows.";
    QTest::newRow("an empty column name")
        << QByteArray("keyword,,state\nb,B,MA\n") << "has no name for column 2 on line 1.";
    QTest::newRow("an empty last name, after blank lines")
        << QByteArray("\n\nkeyword,\nb,B\n") << "has no name for column 2 on line 3.";
    QTest::newRow("two columns of one name")
        << QByteArray("keyword,city,state,city\nb,B,MA,C\n")
        << "names two columns \"city\" on line 1 (columns 2 and 4).";
    QTest::newRow("a % sign in a name")
        << QByteArray("keyword,50%\nb,x\n") << "has a % sign in the name of column 2 on line 1.";
    QTest::newRow("a quoted line break in a name") << QByteArray(
        "keyword,\"a\r\nb\"\nk,v\n") << "has a line break in the name of column 2 on line 1.";
    // Two commas beat one tab, so the tab is left inside the second name, where control characters
    // are refused.
    QTest::newRow("a tab in a name of a comma file") << QByteArray(
        "keyword,a\tb,c\nk,v,w\n") << "has a control character in the name of column 2 on line 1.";
    // One semicolon, one tab and no comma: the semicolon wins the tie and "b\tc" becomes the
    // second name.
    QTest::newRow("semicolons and tabs tied above the commas: a tab stays in a name") << QByteArray(
        "a;b\tc\n1;2\t3\n") << "has a control character in the name of column 2 on line 1.";
    QTest::newRow("a DEL in a name") << QByteArray(
        "keyword,city\x7f\nk,v\n") << "has a control character in the name of column 2 on line 1.";
    QTest::newRow("a built-in name")
        << QByteArray("keyword,key word\nk,v\n")
        << "names column 2 \"key word\" on line 1, but %%key word%% is a built-in placeholder.";
    QTest::newRow("a numbered random keyword")
        << QByteArray("keyword,city,random-keyword3\nk,v,w\n")
        << "names column 3 \"random-keyword3\" on line 1, but %%random-keyword3%% is a "
           "built-in placeholder.";
    // A first column may carry a built-in name only while it serves as the keyword column. Here
    // the second column is called keyword, so article would be a placeholder.
    QTest::newRow("a built-in name on a first column that is not the keyword's")
        << QByteArray("article,keyword\nx,k\n")
        << "names column 1 \"article\" on line 1, but %%article%% is a built-in placeholder.";
    QTest::newRow("a row of too few cells") << QByteArray("keyword,city,state\nb,B,MA\nc,C\n")
                                            << "has 2 cells on line 3 where its header has 3.";
    QTest::newRow("a row of one cell")
        << QByteArray("keyword,city\nb,B\nc\n") << "has 1 cell on line 3 where its header has 2.";
    QTest::newRow("a row of too many cells")
        << QByteArray("keyword,city\nb,B,x\n") << "has 3 cells on line 2 where its header has 2.";
    QTest::newRow("a trailing delimiter is one more cell")
        << QByteArray("keyword,city\nb,B,\n") << "has 3 cells on line 2 where its header has 2.";
    QTest::newRow("a row is named by the line it starts on")
        << QByteArray("keyword,intro\nb,\"x\ny\"\nc,\"d\n\ne\",f\n")
        << "has 3 cells on line 4 where its header has 2.";
    // The open quote swallows the rest of the input, so the fault shows at the end; the message
    // still points to the cell where the quote opened.
    QTest::newRow("a quote that is never closed")
        << QByteArray("keyword,intro\nb,\"never closed\nc,d\n")
        << "has a quote in column 2 (\"intro\") on line 2 that is never closed.";
    // While the header is being read there are no column names to quote, so the message gives the
    // number alone.
    QTest::newRow("a quote in the header that is never closed") << QByteArray(
        "keyword,\"intro\nb,x\n") << "has a quote in column 2 on line 1 that is never closed.";
    QTest::newRow("a quote that is never closed after a cell of two lines")
        << QByteArray("keyword,a,b\nk,\"1\n2\",\"3\n")
        << "has a quote in column 3 (\"b\") on line 3 that is never closed.";
    QTest::newRow("a quote inside an unquoted cell")
        << QByteArray("keyword,size\nb,5\" pipe\n")
        << "has a misplaced quote in column 2 (\"size\") on line 2: a cell that holds a quote "
           "must be in quotes, with that quote doubled.";
    QTest::newRow("text after a closing quote")
        << QByteArray("keyword,city\nb,B\nc,\"C\"x\n")
        << "has a misplaced quote in column 2 (\"city\") on line 3: a cell that holds a quote "
           "must be in quotes, with that quote doubled.";
    QTest::newRow("a blank between a closing quote and the delimiter")
        << QByteArray("keyword,city\n\"b\" ,B\n")
        << "has a misplaced quote in column 1 (\"keyword\") on line 2: a cell that holds a "
           "quote must be in quotes, with that quote doubled.";
    QTest::newRow("a Latin-1 cell")
        << QByteArray("keyword,city\nb,M\xfcnchen\n")
        << "has text that is not UTF-8 in column 2 (\"city\") on line 2.";
    QTest::newRow("a Latin-1 keyword")
        << QByteArray("city,keyword\nx,m\xfcnchen\n")
        << "has text that is not UTF-8 in column 2 (\"keyword\") on line 2.";
    QTest::newRow("bad bytes on the second line of a cell")
        << QByteArray("keyword,intro\nb,\"ok\r\nbad \xff\"\n")
        << "has text that is not UTF-8 in column 2 (\"intro\") on line 3.";
    // The literal is split because "d" is a hex digit and would otherwise be read as part of the
    // \xe4 escape.
    QTest::newRow("a name that is not UTF-8") << QByteArray(
        "keyword,St\xe4"
        "dte\nb,x\n") << "has text that is not UTF-8 in column 2 on line 1.";
    // These three bytes follow the UTF-8 pattern but encode U+D800, a surrogate, which UTF-8 does
    // not allow.
    QTest::newRow("an encoded surrogate")
        << QByteArray("keyword\n\xed\xa0\x80\n")
        << "has text that is not UTF-8 in column 1 (\"keyword\") on line 2.";
    QTest::newRow("the first fault in the file is told") << QByteArray(
        "keyword,city\nb,B,x\nc,\xff\n") << "has 3 cells on line 2 where its header has 2.";
    // One row more than the largest file dialects_data() accepts.
    QTest::newRow("32768 rows") << keywordRows(MaxDataRows + 1)
                                << "has more than 32767 rows below its header.";
}

void TestDataFile::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    const QString path = writeFile(m_dir.filePath("data.csv"), bytes);
    const QString expected = "The data file \"" + path + "\" " + message;
    const DataReading read = readDataFile(path);
    QCOMPARE(read.refusal, expected);
    // Rows read before the fault must not be left in the table: a refused input gives no data at
    // all.
    QVERIFY(read.table.isEmpty());
    QCOMPARE(read.table.rowCount(), 0);

    // data.csv is not a tab-separated name, hence false. Stopping at the first refused byte must
    // give the same message as reading the file whole.
    const DataReading slow = readByteByByte(bytes, dataFileSubject(path), false);
    QCOMPARE(slow.refusal, expected);
    QVERIFY(slow.table.isEmpty());
}

void TestDataFile::standardInputIsNamedAsSuch()
{
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    const QByteArray bytes = "keyword;city\nb;B\nc\n";
    // The few bytes fit in the pipe's buffer, so writing before anyone reads does not block. The
    // write end is closed next, or the reader would wait for more input instead of seeing its end.
    QCOMPARE(::write(ends[1], bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(ends[1]);
    const DataReading read = readDataStream(ends[0], "-", standardInputSubject(), false);
    ::close(ends[0]);
    QCOMPARE(read.refusal,
        QString("The data on standard input has 1 cell on line 3 where its header has 2."));
}

void TestDataFile::streamPastTheSizeLimit()
{
    DataFileParser parser(standardInputSubject(), false);
    // Nine bytes so far. The open quote makes all that follows one cell, so no rule about rows or
    // cell counts can refuse it before the size does.
    QVERIFY(parser.feed("keyword\n\""));
    const QByteArray block(1 << 20, 'a');
    for (int i = 0; i < 63; ++i)
        QVERIFY(parser.feed(block));
    // 9 bytes, 63 blocks of 1 MiB and 1 MiB less 9 bytes make exactly 64 MiB, which is still
    // accepted; the next single byte is not.
    const QByteArray rest((1 << 20) - 9, 'a');
    QVERIFY(parser.feed(rest));
    QCOMPARE(parser.refusal(), QString());
    QVERIFY(!parser.feed("b"));
    QCOMPARE(parser.refusal(), QString("The data on standard input is larger than 64 MB."));
    // The refusal stays: finish() cannot turn it into success, and the cell gathered so far is not
    // handed out.
    QVERIFY(!parser.finish());
    QVERIFY(parser.takeTable().isEmpty());
}

void TestDataFile::fileOverTheSizeLimitIsRefusedUnread()
{
    // Sparse: the size alone refuses it, before a byte is read.
    const QString path = writeFile(m_dir.filePath("huge.csv"), "keyword\n");
    QFile file(path);
    // resize() takes the file by name without opening it and extends it to one byte over the
    // limit.
    QVERIFY(file.resize(MaxDataBytes + 1));
    QCOMPARE(readDataFile(path).refusal,
        QString("The data file \"" + path + "\" is larger than 64 MB."));
}

void TestDataFile::unreadableFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a missing file") << "none.csv"
                                    << "No such file or directory";
    QTest::newRow("a folder") << "folder.csv"
                              << "Is a directory";
}

void TestDataFile::unreadableFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    makeDir(m_dir.filePath("folder.csv"));
    const QString path = m_dir.filePath(name);
    // A file that cannot be read raises FileSystemError, while one with bad content returns a
    // refusal. QFAIL is reached when the call returns normally.
    try {
        readDataFile(path);
        QFAIL("no failure");
    } catch (const FileSystemError &error) {
        QCOMPARE(error.path(), path);
        QCOMPARE(error.reason(), reason);
    }
}

void TestDataFile::rowsAddedToAList_data()
{
    // Empty bytes stand for a list without columns, which has no table.
    QTest::addColumn<QByteArray>("list");
    // With imported data these are the keywords of a plain list; without it they are typed into
    // the list one by one.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QByteArray>("imported");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArrayList>("rows");

    QTest::newRow("data into a plain list gives its keywords empty cells")
        << QByteArray() << QStringList {"old one", "old two"}
        << QByteArray("city,keyword\nBoston,plumber boston\n") << QString()
        << QByteArray("city|*keyword")
        << QByteArrayList {"0: |old one", "0: |old two", "2: Boston|plumber boston"};
    QTest::newRow("data with the same columns goes after the list's rows")
        << QByteArray("keyword;city\na;A\n") << QStringList()
        << QByteArray("keyword;city\n\nb;\"B;b\"\n") << QString() << QByteArray("*keyword|city")
        << QByteArrayList {"2: a|A", "3: b|B;b"};
    // A refused import leaves the list as it was, so the expected header and rows are those of the
    // list alone.
    QTest::newRow("a column the list lacks is named")
        << QByteArray("keyword,city\na,A\n") << QStringList()
        << QByteArray("keyword,city,zip code\nb,B,1\n")
        << "The data's columns differ from the list's: the list has no column \"zip code\". "
           "Clear the list to import it."
        << QByteArray("*keyword|city") << QByteArrayList {"2: a|A"};
    QTest::newRow("columns on both sides are named")
        << QByteArray("keyword,city,state\na,A,S\n") << QStringList()
        << QByteArray("keyword,town,région\nb,B,R\n")
        << "The data's columns differ from the list's: the list has no column \"town\", "
           "\"région\"; the data has no column \"city\", \"state\". Clear the list to import it."
        << QByteArray("*keyword|city|state") << QByteArrayList {"2: a|A|S"};
    // The names are the same, but the cells are not rearranged to fit: the order has to match too.
    QTest::newRow("the same columns in another order are refused")
        << QByteArray("keyword,city,state\na,A,S\n") << QStringList()
        << QByteArray("keyword,state,city\nb,S,B\n")
        << "The data's columns differ from the list's: its columns are in another order. Clear "
           "the list to import it."
        << QByteArray("*keyword|city|state") << QByteArrayList {"2: a|A|S"};
    QTest::newRow("a keyword typed into a list with columns gets empty cells")
        << QByteArray("city,keyword,state\nA,a,S\n") << QStringList {"typed"} << QByteArray()
        << QString() << QByteArray("city|*keyword|state")
        << QByteArrayList {"2: A|a|S", "0: |typed|"};
    // Without columns there is nothing to line cells up with, so appendKeyword() leaves the table
    // empty.
    QTest::newRow("a keyword typed into a plain list makes no table")
        << QByteArray() << QStringList {"typed"} << QByteArray() << QString() << QByteArray()
        << QByteArrayList();
}

void TestDataFile::rowsAddedToAList()
{
    QFETCH(QByteArray, list);
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, imported);
    QFETCH(QString, refusal);
    QFETCH(QByteArray, header);
    QFETCH(QByteArrayList, rows);

    // tableOf() would stop the program on empty bytes, as they have no header line.
    DataTable table = list.isEmpty() ? DataTable() : tableOf(list);
    if (imported.isEmpty()) {
        // std::as_const keeps the loop from detaching the shared list.
        for (const QString &keyword : std::as_const(typed))
            table.appendKeyword(keyword.toUtf8());
    } else {
        const DataTable other = tableOf(imported);
        QCOMPARE(table.appendRows(other, typed), refusal);
        // Holds in both cases: after a success the table has the data's columns and the difference
        // is empty, after a refusal it is unchanged and gives the same text.
        QCOMPARE(table.columnDifference(other), refusal);
    }
    QCOMPARE(headerOf(table), header);
    QCOMPARE(rowsOf(table), rows);
}

void TestDataFile::removingARowKeepsTheOthers_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArrayList>("rows");

    QTest::newRow("the first row") << 0 << QByteArrayList {"3: b|B|", "4: c|C|cc"};
    QTest::newRow("a middle row") << 1 << QByteArrayList {"2: a||aa", "4: c|C|cc"};
    QTest::newRow("the last row") << 2 << QByteArrayList {"2: a||aa", "3: b|B|"};
}

void TestDataFile::removingARowKeepsTheOthers()
{
    QFETCH(int, row);
    QFETCH(QByteArrayList, rows);

    // The cells differ in length and some are empty, so a removal that is off by a cell or a byte
    // changes the text.
    DataTable table = tableOf("keyword,city,note\na,,aa\nb,B,\nc,C,cc\n");
    const DataTable before = table;
    table.removeRow(row);
    QCOMPARE(rowsOf(table), rows);
    // Copies share the cells until one of them changes.
    QCOMPARE(rowsOf(before), (QByteArrayList {"2: a||aa", "3: b|B|", "4: c|C|cc"}));
}

void TestDataFile::placeholderColumnsLeaveOutTheKeyword()
{
    QCOMPARE(tableOf("city,Keyword,state\nA,a,S\n").placeholderColumns(),
        (QByteArrayList {"city", "state"}));
    // No column is called keyword, so city serves as the keyword column and is left out.
    QCOMPARE(tableOf("city,state\nA,S\n").placeholderColumns(), QByteArrayList {"state"});
    QCOMPARE(DataTable().placeholderColumns(), QByteArrayList());
}

void TestDataFile::removingSeveralRowsKeepsTheOthers_data()
{
    QTest::addColumn<QList<qsizetype>>("removed");
    QTest::addColumn<QByteArrayList>("rows");

    QTest::newRow("none leaves every row")
        << QList<qsizetype>() << QByteArrayList {"2: a||aa", "3: b|B|", "4: c|C|cc", "5: d|D|dd"};
    QTest::newRow("the first and the last")
        << QList<qsizetype> {0, 3} << QByteArrayList {"3: b|B|", "4: c|C|cc"};
    // The numbers refer to the table before any removal. Taking rows out one at a time would
    // remove c and b and then ask for row 2 of the two rows left; here the repeated 2 counts once.
    QTest::newRow("rows listed out of order and twice")
        << QList<qsizetype> {2, 1, 2} << QByteArrayList {"2: a||aa", "5: d|D|dd"};
    // The header survives, so a keyword typed afterwards still gets a cell for each column.
    QTest::newRow("every row leaves the columns")
        << QList<qsizetype> {3, 2, 1, 0} << QByteArrayList();
}

void TestDataFile::removingSeveralRowsKeepsTheOthers()
{
    QFETCH(QList<qsizetype>, removed);
    QFETCH(QByteArrayList, rows);

    DataTable table = tableOf("keyword,city,note\na,,aa\nb,B,\nc,C,cc\nd,D,dd\n");
    table.removeRows(removed);
    QCOMPARE(rowsOf(table), rows);
    QCOMPARE(headerOf(table), QByteArray("*keyword|city|note"));
    // The cells still line up: a keyword typed after the removal gets its own empty row.
    table.appendKeyword("e");
    QCOMPARE(rowsOf(table).constLast(), QByteArray("0: e||"));
}

void TestDataFile::anEditedKeywordKeepsItsCells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<QByteArrayList>("rows");

    QTest::newRow("a longer keyword in the first row")
        << 0 << QByteArray("alpha") << QByteArrayList {"2: A|alpha|aa", "3: B|b|", "4: C|c|cc"};
    // An empty keyword is accepted: the row stays, with its city and its line number.
    QTest::newRow("a shorter keyword in a middle row")
        << 1 << QByteArray("") << QByteArrayList {"2: A|a|aa", "3: B||", "4: C|c|cc"};
    QTest::newRow("a keyword in the last row")
        << 2 << QByteArray("sea") << QByteArrayList {"2: A|a|aa", "3: B|b|", "4: C|sea|cc"};
}

void TestDataFile::anEditedKeywordKeepsItsCells()
{
    QFETCH(int, row);
    QFETCH(QByteArray, keyword);
    QFETCH(QByteArrayList, rows);

    // The keyword is in the middle, so a change of its length must disturb neither the city before
    // it nor the note after it, in its own row or the others.
    DataTable table = tableOf("city,keyword,note\nA,a,aa\nB,b,\nC,c,cc\n");
    table.setKeyword(row, keyword);
    QCOMPARE(rowsOf(table), rows);
    QCOMPARE(table.keyword(row), QByteArrayView(keyword));
}

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_datafile.moc"
