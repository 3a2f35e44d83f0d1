// The data file reader on arbitrary bytes: the same answer whole or a byte at a time, an
// accepted table that keeps every promise, and a table written back with every cell quoted
// that reads the same again.
#include "FuzzCheck.h"
#include "settings/DataFile.h"
#include "settings/DataFileParser.h"
#include "settings/KeywordText.h"
#include "settings/PlaceholderNames.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace zelvaro;

namespace {

// Refusals must start with this text and a space, which is checked for every rejected input.
const QString Subject = QStringLiteral("The data file \"fuzz.csv\"");

// finish() comes before the results are taken, as input may end inside a row or a quoted cell.
// What feed() returns is not needed here: a rejected input shows in refusal().
DataReading readWhole(QByteArrayView bytes, bool tabSeparated)
{
    DataFileParser parser(Subject, tabSeparated);
    parser.feed(bytes);
    parser.finish();
    return {parser.takeTable(), parser.refusal()};
}

DataReading readByteByByte(QByteArrayView bytes, bool tabSeparated)
{
    DataFileParser parser(Subject, tabSeparated);
    for (const char c : bytes) {
        // The view points at the loop's own copy of the byte, so the parser has to keep for itself
        // what it needs later. Once feed() returns false no more bytes are given, yet the answer
        // must equal that of the whole read.
        if (!parser.feed(QByteArrayView(&c, 1)))
            break;
    }
    parser.finish();
    return {parser.takeTable(), parser.refusal()};
}

// A cell a"b becomes "a""b"; the doubling is done on a copy, so the table stays as it was.
QByteArray quoted(QByteArrayView cell)
{
    return '"' + cell.toByteArray().replace('"', "\"\"") + '"';
}

// The table as a plain CSV file: comma-separated, every name and cell quoted.
QByteArray written(const DataTable &table)
{
    QByteArray bytes;
    for (qsizetype c = 0; c < table.columnCount(); ++c)
        bytes += (c > 0 ? "," : "") + quoted(table.columnNames().at(c));
    bytes += "\r\n";
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        for (qsizetype c = 0; c < table.columnCount(); ++c)
            bytes += (c > 0 ? "," : "") + quoted(table.cell(r, c));
        bytes += "\r\n";
    }
    return bytes;
}

// Line numbers are left out of the comparison, since the rows may stand on other lines in the
// written file.
bool sameCells(const DataTable &a, const DataTable &b)
{
    if (a.columnNames() != b.columnNames() || a.keywordColumn() != b.keywordColumn()
        || a.rowCount() != b.rowCount())
        return false;
    for (qsizetype r = 0; r < a.rowCount(); ++r) {
        for (qsizetype c = 0; c < a.columnCount(); ++c) {
            if (a.cell(r, c) != b.cell(r, c))
                return false;
        }
    }
    return true;
}

void checkPromises(const DataTable &table, QByteArrayView bytes)
{
    FUZZ_CHECK(!table.isEmpty());
    FUZZ_CHECK(table.rowCount() >= 1 && table.rowCount() <= MaxDataRows);
    // Only bytes that are UTF-8 are accepted, a leading byte order mark aside.
    FUZZ_CHECK(isValidUtf8(bytes.startsWith("\xef\xbb\xbf") ? bytes.sliced(3) : bytes));

    QSet<QByteArray> names;
    qsizetype keywordColumn = 0;
    // Going from the last column to the first leaves the leftmost match in keywordColumn; with id
    // and Keyword it is 1, and with no match it stays 0.
    for (qsizetype c = table.columnCount() - 1; c >= 0; --c) {
        const QByteArray &name = table.columnNames().at(c);
        FUZZ_CHECK(!name.isEmpty());
        FUZZ_CHECK(!name.contains('%'));
        // The cast matters where char is signed: bytes of 0x80 and above in a UTF-8 name would be
        // negative and fail the test.
        for (const char b : name)
            FUZZ_CHECK(uchar(b) >= 0x20 && b != 0x7f);
        names.insert(name);
        if (name.toLower() == "keyword" && name.size() == 7)
            keywordColumn = c;
    }
    FUZZ_CHECK(names.size() == table.columnCount());
    FUZZ_CHECK(table.keywordColumn() == keywordColumn);
    for (qsizetype c = 0; c < table.columnCount(); ++c) {
        if (c != keywordColumn)
            FUZZ_CHECK(!isBuiltInPlaceholderName(table.columnNames().at(c)));
    }

    qint32 previousLine = 1;
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        FUZZ_CHECK(table.lineOf(r) > previousLine);
        previousLine = table.lineOf(r);
        for (qsizetype c = 0; c < table.columnCount(); ++c) {
            FUZZ_CHECK(isValidUtf8(table.cell(r, c)));
            // A quote inside a quoted cell is doubled in the input, so the cell a"b need not occur
            // there as it stands.
            FUZZ_CHECK(bytes.contains(table.cell(r, c)) || table.cell(r, c).contains('"'));
        }
    }
    FUZZ_CHECK(table.keywords().size() == table.rowCount());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool tabSeparated : {false, true}) {
        const DataReading whole = readWhole(bytes, tabSeparated);
        const DataReading slow = readByteByByte(bytes, tabSeparated);
        FUZZ_CHECK(whole.refusal == slow.refusal);
        FUZZ_CHECK(whole.table == slow.table);
        if (!whole.refusal.isEmpty()) {
            FUZZ_CHECK(whole.refusal.startsWith(Subject + u' '));
            FUZZ_CHECK(whole.table.isEmpty());
            continue;
        }
        checkPromises(whole.table, bytes);
        // written() uses commas whatever the input had, so this reading is not tab-separated in
        // either pass.
        const DataReading again = readWhole(written(whole.table), false);
        FUZZ_CHECK(again.refusal.isEmpty());
        FUZZ_CHECK(sameCells(again.table, whole.table));
    }
    return 0;
}
