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
QStringList GetTemplateNames(const QString &TemplateFolder);
QStringList GetRandomFiles(const QString &RandomFolder);
QStringList GetTextFiles(const QString &TextFiles);
int TemplatesCount(const QString &TemplateFolder);
int RandomFilesCount(const QString &RandomFolder);
int RandomTextFilesCount(const QString &TextFiles);

// The extension tests themselves, on a file name.
bool IsTemplateOrBlockName(const QString &name);
bool IsArticleName(const QString &name);

// A keyword of keywords, preferring one that differs from current: up to ten draws, then the
// first keyword. keywords must not be empty.
const QByteArray &GetARandomKeyword(const QList<QByteArray> &keywords, const QByteArray &current,
                                    RandomSource &random);
// The same choice, as a position in keywords.
int GetARandomKeywordIndex(const QList<QByteArray> &keywords, const QByteArray &current,
                           RandomSource &random);

// The candidate files and lines a run draws from. One instance lives as long as the program;
// a run refills the pools whose fields are set and leaves the others as they were.
class ContentPools
{
public:
    QStringList TemplatePaths;
    int TemplateCount = 0;
    QStringList ArticlePaths;
    int ArticleCount = 0;
    QStringList ContentBlockPaths;
    int ContentBlockCount = 0;
    QList<QByteArray> Lines;
    int LineCount = 0;

    // Reads the lines file into Lines; lcount receives the number of lines. Throws
    // FileSystemError.
    void ReadTheLines(const QString &RandomText, int &lcount);

    // Whole texts of randomly chosen files; each call reads its file anew. Throw FileSystemError.
    QByteArray GetARandomTemplate(RandomSource &random);
    QByteArray ReadRandomFile(RandomSource &random);
    QByteArray GetATextFile(RandomSource &random);
    // One random line, or the empty text when there are none.
    QByteArray GetRandomLine(RandomSource &random);

private:
    // A pool's paths in the file system's encoding, made once per fill rather than per page.
    struct Encoded
    {
        QStringList source; // shares the pool's list, so any change to it is seen
        QList<QByteArray> paths;
    };
    static QByteArray Pick(const QStringList &paths, int count, Encoded &encoded,
                           RandomSource &random);

    Encoded m_templates;
    Encoded m_articles;
    Encoded m_blocks;
};

} // namespace zelvaro
