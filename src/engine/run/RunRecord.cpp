#include "engine/run/RunRecord.h"

#include <QFile>
#include <QHash>
#include <QUrl>
#include <QXmlStreamWriter>

#include <climits>
#include <utility>
#include <vector>

namespace zelvaro {

QByteArray sitemapXml(const QString &siteAddress, const QList<QByteArray> &fileNames, QDate date)
{
    const QString base = siteAddress.endsWith(u'/') ? siteAddress : siteAddress + u'/';
    const QString lastModified = date.toString(Qt::ISODate);
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("urlset"));
    writer.writeDefaultNamespace(QStringLiteral("http://www.sitemaps.org/schemas/sitemap/0.9"));
    for (const QByteArray &name : fileNames) {
        // Only the unreserved characters stay as they are, the rest as upper-case %XX of UTF-8.
        const QByteArray encoded = QUrl::toPercentEncoding(QFile::decodeName(name));
        writer.writeStartElement(QStringLiteral("url"));
        writer.writeTextElement(QStringLiteral("loc"), base + QString::fromLatin1(encoded));
        writer.writeTextElement(QStringLiteral("lastmod"), lastModified);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

QList<QByteArray> sitemapNames(const PageComposer &composer, int pagesWritten, bool withIndex)
{
    const int written = qMin(pagesWritten, composer.keywordCount());
    QList<QByteArray> names;
    std::vector<bool> listed(size_t(composer.fileCount()), false);
    // The index page, listed last, holds the file of a keyword named like it.
    if (withIndex && composer.indexFile() >= 0)
        listed[size_t(composer.indexFile())] = true;
    for (int i = 0; i < written; ++i) {
        const int file = composer.fileOf(i);
        if (!listed[size_t(file)]) {
            listed[size_t(file)] = true;
            names.append(composer.pageFileName(i).toByteArray());
        }
    }
    if (withIndex)
        names.append(composer.indexFileName());
    return names;
}

namespace {

// The keyword pages written, as the files they went to.
struct WrittenFiles
{
    // The page each file holds: the last keyword written to it, or -1.
    std::vector<int> holder;
    QList<int> order; // files in the order first written
};

WrittenFiles writtenFiles(const PageComposer &composer, int pagesWritten, bool indexWritten)
{
    const int written = qMin(pagesWritten, composer.keywordCount());
    WrittenFiles files;
    files.holder.assign(size_t(composer.fileCount()), -1);
    for (int i = 0; i < written; ++i) {
        // A keyword page the index page replaced is no longer there.
        if (indexWritten && composer.fileOf(i) == composer.indexFile())
            continue;
        int &h = files.holder[size_t(composer.fileOf(i))];
        if (h < 0)
            files.order.append(composer.fileOf(i));
        h = i;
    }
    return files;
}

void recordReplaced(RunOutcome &outcome, const PageComposer &composer, const WrittenFiles &files,
    const QSet<QByteArray> &existing)
{
    // The names are taken from the listing, sharing its bytes.
    for (const int file : files.order) {
        const auto listed
            = existing.constFind(composer.pageFileName(files.holder[size_t(file)]).toByteArray());
        if (listed != existing.cend())
            outcome.replaced.append(*listed);
    }
    for (const auto &[name, wasWritten] :
        {std::pair {composer.indexFileName(), outcome.indexWritten},
            std::pair {SitemapFileName.toByteArray(), outcome.sitemapWritten}}) {
        // A keyword page named like the index page is listed once.
        const auto listed = existing.constFind(name);
        if (wasWritten && listed != existing.cend() && !outcome.replaced.contains(name))
            outcome.replaced.append(*listed);
    }
}

void recordClashes(RunOutcome &outcome, const PageComposer &composer)
{
    // Keywords sharing a file name, files in the order first made: only a file made more than
    // once gets a list, so a large run without clashes builds none. The index page counts as
    // one more maker of its file, named last.
    const int keywords = composer.keywordCount();
    std::vector<int> makers(size_t(composer.fileCount()), 0);
    for (int i = 0; i < keywords; ++i)
        ++makers[size_t(composer.fileOf(i))];
    if (composer.indexFile() >= 0)
        ++makers[size_t(composer.indexFile())];
    QHash<int, qsizetype> clashOf;
    for (int i = 0; i < keywords; ++i) {
        const int file = composer.fileOf(i);
        if (makers[size_t(file)] < 2)
            continue;
        auto it = clashOf.find(file);
        if (it == clashOf.end()) {
            it = clashOf.insert(file, outcome.clashes.size());
            outcome.clashes.append(QStringList());
        }
        outcome.clashes[*it].append(QString::fromLocal8Bit(composer.keyword(i)));
    }
    if (composer.indexFile() >= 0)
        outcome.clashes[clashOf.value(composer.indexFile())].append(IndexPageMaker.toString());
}

void recordLinks(RunOutcome &outcome, const PageComposer &composer, const WrittenFiles &files)
{
    std::vector<int> inbound(size_t(composer.fileCount()), 0);
    for (const int file : files.order) {
        for (const int target : composer.linkedFiles(files.holder[size_t(file)])) {
            if (files.holder[size_t(target)] >= 0)
                ++inbound[size_t(target)];
        }
    }
    if (files.order.isEmpty())
        return;
    qint64 total = 0;
    outcome.inbound.min = INT_MAX;
    for (const int file : files.order) {
        const int count = inbound[size_t(file)];
        outcome.inbound.min = qMin(outcome.inbound.min, count);
        outcome.inbound.max = qMax(outcome.inbound.max, count);
        total += count;
        if (count == 0) {
            outcome.orphans.append(
                QFile::decodeName(composer.pageFileName(files.holder[size_t(file)]).toByteArray()));
        }
    }
    outcome.inbound.mean = double(total) / double(files.order.size());
}

} // namespace

void recordWrites(RunOutcome &outcome, const PageComposer &composer, int pagesWritten,
    const QSet<QByteArray> &existing)
{
    // From scratch: a run that fails after recording records again.
    outcome.replaced.clear();
    outcome.clashes.clear();
    outcome.inbound = {};
    outcome.orphans.clear();
    const WrittenFiles files = writtenFiles(composer, pagesWritten, outcome.indexWritten);
    recordReplaced(outcome, composer, files, existing);
    recordClashes(outcome, composer);
    recordLinks(outcome, composer, files);
}

} // namespace zelvaro
