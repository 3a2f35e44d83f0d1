#include "pools/ContentPools.h"

#include "pools/FileAccess.h"

#include <QFile>
#include <QFileInfo>

namespace zelvaro {

namespace {

bool isPageExtension(const QString &ext)
{
    return ext == QLatin1String("txt") || ext == QLatin1String("htm") || ext == QLatin1String("html");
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

int randomKeywordIndex(const QList<QByteArray> &keywords, const QByteArray &current,
                           RandomSource &random)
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

const QByteArray &randomKeyword(const QList<QByteArray> &keywords, const QByteArray &current,
                                    RandomSource &random)
{
    return keywords.at(randomKeywordIndex(keywords, current, random));
}

void ContentPools::readLines(const QString &linesFile, int &lcount)
{
    lines = FileAccess::splitLines(FileAccess::readAll(linesFile));
    lcount = int(lines.size());
}

QByteArray ContentPools::pick(const QStringList &paths, int count, Encoded &encoded,
                              RandomSource &random)
{
    const int index = random.randomInt(0, count - 1);
    if (index < 0 || index >= paths.size())
        return {};
    if (encoded.source.constData() != paths.constData() || encoded.source.size() != paths.size()) {
        encoded.source = paths;
        encoded.paths.clear();
        encoded.paths.reserve(paths.size());
        for (const QString &path : paths)
            encoded.paths.append(QFile::encodeName(path));
    }
    return FileAccess::readAll(encoded.paths.at(index));
}

QByteArray ContentPools::randomTemplate(RandomSource &random)
{
    return pick(templatePaths, templateCount, m_templates, random);
}

QByteArray ContentPools::randomArticle(RandomSource &random)
{
    return pick(articlePaths, articleCount, m_articles, random);
}

QByteArray ContentPools::randomContentBlock(RandomSource &random)
{
    return pick(contentBlockPaths, contentBlockCount, m_blocks, random);
}

QByteArray ContentPools::randomLine(RandomSource &random)
{
    if (lineCount <= 0)
        return {};
    const int index = random.randomInt(0, lineCount - 1);
    return index < lines.size() ? lines.at(index) : QByteArray();
}

} // namespace zelvaro
