#pragma once

#include "pools/RandomSource.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace zelvaro {

// Folder scans. Each lists the visible files lying directly in the folder, in the file
// system's order, and keeps those whose extension passes the pool's test: templates and content
// blocks take exactly "txt", "htm" or "html"; articles take any letter case of them.
// The list operations throw FileSystemError when the folder cannot be listed; the counts,
// used by validation, answer 0 instead.
QStringList listTemplates(const QString &folder);
QStringList listArticles(const QString &folder);
QStringList listContentBlocks(const QString &folder);
int countTemplates(const QString &folder);
int countArticles(const QString &folder);
int countContentBlocks(const QString &folder);

// The extension tests themselves, on a file name.
bool isTemplateOrBlockName(const QString &name);
bool isArticleName(const QString &name);

// A keyword of keywords, preferring one that differs from current: up to ten draws, then the
// first keyword. keywords must not be empty.
const QByteArray &randomKeyword(
    const QList<QByteArray> &keywords, const QByteArray &current, RandomSource &random);
// The same choice, as a position in keywords.
int randomKeywordIndex(
    const QList<QByteArray> &keywords, const QByteArray &current, RandomSource &random);

// How many bytes of sources a run may hold in memory; files past it are read through and hashed
// when the run starts and read again at each use, where a changed file fails the run.
class SourceBudget
{
public:
    explicit SourceBudget(qint64 bytes = DefaultBytes)
        : m_left(bytes)
    {
    }
    // Takes size bytes when they fit.
    bool take(qint64 size)
    {
        if (size > m_left)
            return false;
        m_left -= size;
        return true;
    }
    static constexpr qint64 DefaultBytes = qint64(256) << 20;

private:
    qint64 m_left;
};

// The files of one pool (templates, articles or content blocks), each read once when the pool is
// filled, so that a file that cannot be read fails the run before its first page and no page is
// built from a file that changed meanwhile.
class SourcePool
{
public:
    // Reads every file of paths; a file that does not fit the budget is read through once to
    // prove it readable and to hash it, and is read again at each use. Throws FileSystemError.
    void fill(const QStringList &paths, SourceBudget &budget);

    const QStringList &paths() const { return m_paths; }
    int count() const { return int(m_paths.size()); }
    // The content of a randomly drawn file; the empty text for an empty pool. Throws
    // FileSystemError only for a file past the budget that can no longer be read or whose
    // content is no longer what it was when the pool was filled.
    QByteArray pick(RandomSource &random) const;
    // The contents held, which stay as they are while the pool lives.
    void appendHeld(std::vector<QByteArrayView> &to) const;

private:
    QStringList m_paths;
    QList<QByteArray> m_contents; // held contents, in path order
    QList<QByteArray> m_encodedPaths; // for files read at each use
    QList<QByteArray> m_hashes; // of files read at each use, as first read
    QList<bool> m_held;
};

// The candidate files and lines a run draws from, read when the run starts.
class ContentPools
{
public:
    SourcePool templates;
    SourcePool articles;
    SourcePool contentBlocks;

    // Reads the lines file, replacing the lines held. Throws FileSystemError.
    void readLines(const QString &linesFile);
    qsizetype lineCount() const
    {
        return qsizetype(m_lineStarts.size()) + qsizetype(m_farLineStarts.size());
    }
    // Line index of the lines file, without its line break.
    QByteArray line(qsizetype index) const;

    QByteArray randomTemplate(RandomSource &random) const { return templates.pick(random); }
    QByteArray randomArticle(RandomSource &random) const { return articles.pick(random); }
    QByteArray randomContentBlock(RandomSource &random) const { return contentBlocks.pick(random); }
    // One random line, or the empty text when there are none.
    QByteArray randomLine(RandomSource &random) const;
    // What the pools hold in memory, unchanged while they live: the texts picks are views of.
    std::vector<QByteArrayView> heldTexts() const;

private:
    qsizetype lineStart(qsizetype index) const;

    // The file as read, and where each line starts: a list of small arrays would take many
    // times the file's size for short lines. Four bytes a line while the file is under 4 GiB,
    // eight (the far list) past that.
    QByteArray m_linesText;
    std::vector<quint32> m_lineStarts;
    std::vector<qint64> m_farLineStarts;
};

// Reads a file through once without keeping it, proving that it can be read, and answers the
// hash of its content (contentHash's). Throws FileSystemError.
QByteArray readThrough(const QString &path);
// The hash a file past the budget is known by: BLAKE2b-256 of its bytes.
QByteArray contentHash(QByteArrayView content);
// The reason a run gives for a source that changed while it ran.
QString changedSourceReason();

} // namespace zelvaro
