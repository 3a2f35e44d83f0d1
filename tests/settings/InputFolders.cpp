/*
 * Builds a small tree of folders and files in the constructor and turns the @ names of test rows
 * into paths inside it. The temporary folder goes with the object, so its paths are good for that
 * long.
 */
#include "InputFolders.h"

#include "common/TestFiles.h"

#include <QHash>

namespace zelvaro::test {

InputFolders::InputFolders()
{
    writeFile(m_dir.filePath("tpl/page.txt"), "%%key word%%");
    makeDir(m_dir.filePath("empty"));
    writeFile(m_dir.filePath("pics/a.png"), "png");
    writeFile(m_dir.filePath("file.txt"), "x");
    writeFile(m_dir.filePath("blocks/b.htm"), "b");
    writeFile(m_dir.filePath(".hidden/page.txt"), "x");
    writeFile(m_dir.filePath("lines.txt"), "");
    writeFile(m_dir.filePath(".hiddenfile.txt"), "x");
    makeDir(m_dir.filePath("out"));
}

QString InputFolders::pathOf(const QString &name) const
{
    if (!name.startsWith(u'@'))
        return name;
    static const QHash<QString, QString> map = {{"@tpl", "tpl"}, {"@empty", "empty"},
        {"@pics", "pics"}, {"@file", "file.txt"}, {"@blocks", "blocks"}, {"@hidden", ".hidden"},
        {"@lines", "lines.txt"}, {"@missing", "nothing"}, {"@out", "out"}, {"@out/", "out/"},
        {"@hiddenfile", ".hiddenfile.txt"}};
    // An @ name the map lacks gives an empty value, and filePath() then returns the temporary
    // folder itself.
    return m_dir.filePath(map.value(name));
}

} // namespace zelvaro::test
