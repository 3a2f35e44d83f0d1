#pragma once

#include "pools/RandomSource.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
const QByteArray &randomKeyword(const QList<QByteArray> &keywords, const QByteArray &current,
                                    RandomSource &random);
// The same choice, as a position in keywords.
int randomKeywordIndex(const QList<QByteArray> &keywords, const QByteArray &current,
                           RandomSource &random);

// The candidate files and lines a run draws from. One instance lives as long as the program;
// a run refills the pools whose fields are set and leaves the others as they were.
class ContentPools
{
public:
    QStringList templatePaths;
    int templateCount = 0;
    QStringList articlePaths;
    int articleCount = 0;
    QStringList contentBlockPaths;
    int contentBlockCount = 0;
    QList<QByteArray> lines;
    int lineCount = 0;

    // Reads the lines file into lines; lcount receives the number of lines. Throws
    // FileSystemError.
    void readLines(const QString &linesFile, int &lcount);

    // Whole texts of randomly chosen files; each call reads its file anew. Throw FileSystemError.
    QByteArray randomTemplate(RandomSource &random);
    QByteArray randomArticle(RandomSource &random);
    QByteArray randomContentBlock(RandomSource &random);
    // One random line, or the empty text when there are none.
    QByteArray randomLine(RandomSource &random);

private:
    // A pool's paths in the file system's encoding, made once per fill rather than per page.
    struct Encoded
    {
        QStringList source; // shares the pool's list, so any change to it is seen
        QList<QByteArray> paths;
    };
    static QByteArray pick(const QStringList &paths, int count, Encoded &encoded,
                           RandomSource &random);

    Encoded m_templates;
    Encoded m_articles;
    Encoded m_blocks;
};

} // namespace zelvaro
