/*
 * Decides which files of a folder qualify as sources, and draws random files, lines and keywords.
 * SourcePool::fill() settles for each file whether its bytes stay in memory, charged to a
 * SourceBudget, or only their hash does; pick() then answers the held bytes, or reads the file
 * again and compares the hash. ContentPools keeps the lines file as one block of bytes with the
 * start of each line, and cuts a line out on request. fill() and readLines() therefore come before
 * the draws.
 */
#include "pools/ContentPools.h"

#include "platform/FileAccess.h"
#include "platform/LineBreaks.h"
#include "platform/SystemCalls.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <vector>

namespace zelvaro {

namespace {

bool isPageExtension(const QString &ext)
{
    return ext == QLatin1String("txt") || ext == QLatin1String("htm")
        || ext == QLatin1String("html");
}

QString nameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QStringList qualifying(const QString &folder, bool (*test)(const QString &))
{
    QStringList kept;
    for (const QString &path : FileAccess::folderFiles(folder)) {
        if (test(nameOf(path)))
            kept.append(path);
    }
    return kept;
}

int countQualifying(const QString &folder, bool (*test)(const QString &))
{
    try {
        return int(qualifying(folder, test).size());
    } catch (const FileSystemError &) {
        return 0;
    }
}

} // namespace

bool isTemplateOrBlockName(const QString &name)
{
    return isPageExtension(FileAccess::extensionOf(name));
}

bool isArticleName(const QString &name)
{
    // Lower-casing first is the one difference from isTemplateOrBlockName(): "PAGE.HTML" passes as
    // an article but not as a template.
    return isPageExtension(FileAccess::extensionOf(name).toLower());
}

QStringList listTemplates(const QString &folder)
{
    return qualifying(folder, isTemplateOrBlockName);
}

QStringList listArticles(const QString &folder)
{
    return qualifying(folder, isArticleName);
}

QStringList listContentBlocks(const QString &folder)
{
    return qualifying(folder, isTemplateOrBlockName);
}

int countTemplates(const QString &folder)
{
    return countQualifying(folder, isTemplateOrBlockName);
}

int countArticles(const QString &folder)
{
    return countQualifying(folder, isArticleName);
}

int countContentBlocks(const QString &folder)
{
    return countQualifying(folder, isTemplateOrBlockName);
}

// Contents are compared, not positions, so a duplicate of current uses up an attempt too. When ten
// draws find nothing different the answer is 0, even if entry 0 is current itself.
int randomKeywordIndex(
    const QList<QByteArray> &keywords, const QByteArray &current, RandomSource &random)
{
    const int n = int(keywords.size());
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int index = random.randomInt(0, n - 1);
        const QByteArray &candidate = keywords.at(index);
        if (candidate != current) {
            // An empty keyword found here still falls back to the first entry.
            if (!candidate.isEmpty())
                return index;
            break;
        }
    }
    return 0;
}

const QByteArray &randomKeyword(
    const QList<QByteArray> &keywords, const QByteArray &current, RandomSource &random)
{
    return keywords.at(randomKeywordIndex(keywords, current, random));
}

void ContentPools::readLines(const QString &linesFile)
{
    // The old lines go before the read, so if it throws, no lines are held and lineCount() is 0.
    m_linesText = QByteArray();
    m_lineStarts = {};
    m_farLineStarts = {};
    QByteArray text = FileAccess::readAll(linesFile);
    // Counted first, so that the offsets take exactly their room.
    size_t count = 0;
    forEachLine(text.constData(), text.size(), [&](qsizetype, qsizetype) { ++count; });
    // Only one of the two lists is filled. lineCount() relies on this when it adds their sizes,
    // and lineStart() when it chooses by whether the far list is empty.
    if (text.size() <= qsizetype(std::numeric_limits<quint32>::max())) {
        m_lineStarts.reserve(count);
        forEachLine(text.constData(), text.size(),
            [&](qsizetype start, qsizetype) { m_lineStarts.push_back(quint32(start)); });
    } else {
        m_farLineStarts.reserve(count);
        forEachLine(text.constData(), text.size(),
            [&](qsizetype start, qsizetype) { m_farLineStarts.push_back(start); });
    }
    m_linesText = std::move(text);
}

qsizetype ContentPools::lineStart(qsizetype index) const
{
    return m_farLineStarts.empty() ? qsizetype(m_lineStarts[size_t(index)])
                                   : qsizetype(m_farLineStarts[size_t(index)]);
}

QByteArray ContentPools::line(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < lineCount());
    const qsizetype start = lineStart(index);
    qsizetype end = index + 1 < lineCount() ? lineStart(index + 1) : m_linesText.size();
    // A line ends before the next one starts, less its break: CR LF, LF or CR. No line holds
    // either character, so the last byte tells which.
    const char *text = m_linesText.constData();
    if (end > start && text[end - 1] == '\n')
        --end;
    if (end > start && text[end - 1] == '\r')
        --end;
    return QByteArray(text + start, end - start);
}

QByteArray ContentPools::randomLine(RandomSource &random) const
{
    if (lineCount() == 0)
        return {};
    return line(random.randomInt(0, int(lineCount()) - 1));
}

// Each path adds one entry to each of the parallel lists, so an index means the same file in all
// of them. A refused file takes nothing from the budget: with 10 bytes left, files of 6, 5 and 4
// bytes are held, read through and held.
void SourcePool::fill(const QStringList &paths, SourceBudget &budget)
{
    m_paths = paths;
    m_contents.clear();
    m_encodedPaths.clear();
    m_held.clear();
    m_hashes.clear();
    for (const QString &path : paths) {
        const QByteArray encoded = QFile::encodeName(path);
        const QFileInfo info(path);
        if (info.isFile() && budget.take(info.size())) {
            m_contents.append(FileAccess::readAll(encoded));
            m_encodedPaths.append(QByteArray());
            m_held.append(true);
            m_hashes.append(QByteArray());
        } else {
            m_hashes.append(readThrough(path));
            m_contents.append(QByteArray());
            m_encodedPaths.append(encoded);
            m_held.append(false);
        }
    }
}

// The views point into m_contents, so they must be taken anew after another fill().
void SourcePool::appendHeld(std::vector<QByteArrayView> &to) const
{
    for (qsizetype i = 0; i < m_contents.size(); ++i) {
        if (m_held.at(i))
            to.push_back(m_contents.at(i));
    }
}

std::vector<QByteArrayView> ContentPools::heldTexts() const
{
    std::vector<QByteArrayView> texts;
    templates.appendHeld(texts);
    articles.appendHeld(texts);
    contentBlocks.appendHeld(texts);
    return texts;
}

QByteArray SourcePool::pick(RandomSource &random) const
{
    const int index = random.randomInt(0, count() - 1);
    // In an empty pool count() is 0, so no index passes this test and the empty text is returned.
    if (index < 0 || index >= count())
        return {};
    if (m_held.at(index))
        return m_contents.at(index);
    QByteArray content = FileAccess::readAll(m_encodedPaths.at(index));
    // The bytes checked are the very bytes returned, so a change to the file after this read does
    // not matter.
    if (contentHash(content) != m_hashes.at(index))
        throw FileSystemError(m_paths.at(index), changedSourceReason());
    return content;
}

// readThrough() must use the same algorithm: pick() compares the two results, and would throw for
// unchanged files past the budget if they differed.
QByteArray contentHash(QByteArrayView content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Blake2b_256);
}

QString changedSourceReason()
{
    return QCoreApplication::translate("ContentPools", "The file changed during the run");
}

QByteArray readThrough(const QString &path)
{
    const auto fail
        = [&](int error) { return FileSystemError(path, SystemCalls::reasonFor(error)); };
    struct stat st
    {
    };
    const int fd = FileAccess::openRegularFile(QFile::encodeName(path), st);
    // The file passes through one buffer of 1 MiB, so the memory used does not grow with its size.
    std::vector<char> buffer(size_t(1) << 20);
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    for (;;) {
        const qsizetype got = SystemCalls::readSome(fd, buffer.data(), qsizetype(buffer.size()));
        if (got < 0) {
            // Saved first, because closing may overwrite errno.
            const int error = errno;
            SystemCalls::closeFd(fd);
            throw fail(error);
        }
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), got));
    }
    SystemCalls::closeFd(fd);
    return hash.result();
}

} // namespace zelvaro
