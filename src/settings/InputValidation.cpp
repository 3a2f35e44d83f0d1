#include "settings/InputValidation.h"

#include "pools/ContentPools.h"
#include "settings/LinkCount.h"

#include <QFileInfo>

namespace zelvaro {

bool IsHiddenName(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const QString name = p.mid(p.lastIndexOf(u'/') + 1);
    return name.startsWith(u'.') && name != QStringLiteral(".") && name != QStringLiteral("..");
}

bool FolderTest(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && !IsHiddenName(path);
}

bool FileTest(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return false;
    const QFileInfo info(path);
    return info.isFile() && !IsHiddenName(path);
}

QString FirstRefusal(const ProjectSettings &s)
{
    const bool specific = s.LinkType == LinkMode::Specific;
    const std::optional<qint64> links = specific ? LinkCountValue(s.LinkCount) : std::nullopt;
    const qint64 value = links.value_or(0);

    if (s.TemplateFolder.isEmpty())
        return QStringLiteral("You have to enter the folder where you stored the templates.");
    if (!FolderTest(s.TemplateFolder))
        return QStringLiteral("You have entered an invalid template directory.");
    if (countTemplates(s.TemplateFolder) == 0)
        return QStringLiteral(
            "You didn't provide any templates.Templates can be only .html,.htm and .txt files.");
    if (s.Keywords.isEmpty())
        return QStringLiteral("You have to enter at least 1 keyword.");
    if (specific && !links)
        return QStringLiteral("You have to enter a numeric value as the number of links.");
    if (specific && (value > 300 || value < 0))
        return QStringLiteral("The number of links has to be between 0 and 300.");
    if (!s.TextFiles.isEmpty() && !FolderTest(s.TextFiles))
        return QStringLiteral("Your folder with Random Content Blocks doesn't exist!");
    if (!s.TextFiles.isEmpty() && countContentBlocks(s.TextFiles) == 0)
        return QStringLiteral("Your folder with random text files is empty!");
    if (!s.RandomText.isEmpty() && !FileTest(s.RandomText))
        return QStringLiteral("Your file with Random lines of text doesn't exist!");
    if (s.SaveFolder.isEmpty())
        return QStringLiteral("You have to specify a folder where you want the pages to be saved.");
    if (!FolderTest(s.SaveFolder))
        return QStringLiteral("The Save Folder you specified doesn't exist!");
    if (!s.RandomFolder.isEmpty() && !FolderTest(s.RandomFolder))
        return QStringLiteral("Your folder with Articles you specified doesn't exist!");
    if (!s.RandomFolder.isEmpty() && countArticles(s.RandomFolder) == 0)
        return QStringLiteral("You didn't provide any random content files.");
    if (specific && value < 1)
        return QStringLiteral("The number of links must be greater than 0.");
    if (!s.IndexTemplate.isEmpty() && !FileTest(s.IndexTemplate))
        return QStringLiteral("Your Index Template file doesn't exist!");
    return {};
}

bool CheckInput(const ProjectSettings &settings, UserPrompts &prompts)
{
    const QString refusal = FirstRefusal(settings);
    if (refusal.isEmpty())
        return true;
    prompts.Inform(refusal);
    return false;
}

} // namespace zelvaro
