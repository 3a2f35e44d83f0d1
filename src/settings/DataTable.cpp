#include "settings/DataTable.h"

#include <QString>

namespace zelvaro {

QByteArrayView DataTable::cell(qsizetype row, qsizetype column) const
{
    const qsizetype at = row * m_columns.size() + column;
    const qsizetype start = at == 0 ? 0 : qsizetype(m_cellEnds.at(at - 1));
    return QByteArrayView(m_cells).sliced(start, qsizetype(m_cellEnds.at(at)) - start);
}

QStringList DataTable::keywords() const
{
    QStringList keywords;
    keywords.reserve(rowCount());
    for (qsizetype row = 0; row < rowCount(); ++row)
        keywords.append(QString::fromUtf8(keyword(row)));
    return keywords;
}

} // namespace zelvaro
