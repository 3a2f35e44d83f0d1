#pragma once

#include <QString>
#include <QTemporaryDir>

namespace zelvaro::test {

// The folders and files the input checks are tried on, made in a temporary folder. A test row
// names them; each name stands for a prepared path:
//   @tpl   a templates folder with one .txt    @empty  an empty folder
//   @pics  a folder holding only pictures      @file   an ordinary file
//   @blocks a content-block folder             @hidden a hidden folder (.name)
//   @lines a lines file                        @missing a path naming nothing
//   @out   a save folder (@out/ with a separator)   @hiddenfile a hidden file
class InputFolders
{
public:
    InputFolders();

    // The prepared path name stands for; a text not starting with "@" as it is.
    QString pathOf(const QString &name) const;
    // The temporary folder holding them all.
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace zelvaro::test
