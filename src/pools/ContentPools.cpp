#include "pools/ContentPools.h"

#include "pools/FileAccess.h"

#include <QFile>
#include <QFileInfo>

namespace zelvaro {

namespace {

bool IsPageExtension(const QString &ext)
{
    return ext == QLatin1String("txt") || ext == QLatin1String("htm") || ext == QLatin1String("html");
}

QString NameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QStringList Qualifying(const QString &folder, bool (*test)(const QString &))
{
    QStringList kept;
    for (const QString &path : FileAccess::FolderFiles(folder)) {
        if (test(NameOf(path)))
            kept.append(path);
    }
    return kept;
}

int CountQualifying(const QString &folder, bool (*test)(const QString &))
{
    try {
        return int(Qualifying(folder, test).size());
    } catch (const FileSystemError &) {
        return 0;
    }
}

} // namespace

bool IsTemplateOrBlockName(const QString &name)
{
    return IsPageExtension(FileAccess::GetExtensionName(name));
}

bool IsArticleName(const QString &name)
{
    return IsPageExtension(FileAccess::GetExtensionName(name).toLower());
}

QStringList GetTemplateNames(const QString &TemplateFolder)
{
    return Qualifying(TemplateFolder, IsTemplateOrBlockName);
}

QStringList GetRandomFiles(const QString &RandomFolder)
{
    return Qualifying(RandomFolder, IsArticleName);
}

QStringList GetTextFiles(const QString &TextFiles)
{
    return Qualifying(TextFiles, IsTemplateOrBlockName);
}

int TemplatesCount(const QString &TemplateFolder)
{
    return CountQualifying(TemplateFolder, IsTemplateOrBlockName);
}

int RandomFilesCount(const QString &RandomFolder)
{
    return CountQualifying(RandomFolder, IsArticleName);
}

int RandomTextFilesCount(const QString &TextFiles)
{
    return CountQualifying(TextFiles, IsTemplateOrBlockName);
}

int GetARandomKeywordIndex(const QList<QByteArray> &keywords, const QByteArray &current,
                           RandomSource &random)
{
    const int n = int(keywords.size());
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int index = random.RandomInt(n - 1, 0);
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

const QByteArray &GetARandomKeyword(const QList<QByteArray> &keywords, const QByteArray &current,
                                    RandomSource &random)
{
    return keywords.at(GetARandomKeywordIndex(keywords, current, random));
}

void ContentPools::ReadTheLines(const QString &RandomText, int &lcount)
{
    Lines = FileAccess::SplitLines(FileAccess::ReadAll(RandomText));
    lcount = int(Lines.size());
}

QByteArray ContentPools::Pick(const QStringList &paths, int count, Encoded &encoded,
                              RandomSource &random)
{
    const int index = random.RandomInt(count - 1, 0);
    if (index < 0 || index >= paths.size())
        return {};
    if (encoded.source.constData() != paths.constData() || encoded.source.size() != paths.size()) {
        encoded.source = paths;
        encoded.paths.clear();
        encoded.paths.reserve(paths.size());
        for (const QString &path : paths)
            encoded.paths.append(QFile::encodeName(path));
    }
    return FileAccess::ReadAll(encoded.paths.at(index));
}

QByteArray ContentPools::GetARandomTemplate(RandomSource &random)
{
    return Pick(TemplatePaths, TemplateCount, m_templates, random);
}

QByteArray ContentPools::ReadRandomFile(RandomSource &random)
{
    return Pick(ArticlePaths, ArticleCount, m_articles, random);
}

QByteArray ContentPools::GetATextFile(RandomSource &random)
{
    return Pick(ContentBlockPaths, ContentBlockCount, m_blocks, random);
}

QByteArray ContentPools::GetRandomLine(RandomSource &random)
{
    if (LineCount <= 0)
        return {};
    const int index = random.RandomInt(LineCount - 1, 0);
    return index < Lines.size() ? Lines.at(index) : QByteArray();
}

} // namespace zelvaro
