#pragma once

#include "engine/compose/PageComposer.h"
#include "engine/run/RunOutcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

namespace zelvaro {

// The name of the sitemap a run with a site address writes after its index page.
inline constexpr QByteArrayView SitemapFileName = "sitemap.xml";

// A sitemaps.org 0.9 urlset with one loc per file name, in the order given: siteAddress, a "/"
// when it ends without one, then the name percent-encoded as UTF-8; lastmod is date.
QByteArray sitemapXml(const QString &siteAddress, const QList<QByteArray> &fileNames, QDate date);

// The files a sitemap lists after pagesWritten keyword pages: each page file once, in the order
// first written, then the index page when withIndex.
QList<QByteArray> sitemapNames(const PageComposer &composer, int pagesWritten, bool withIndex);

// How a clash names the index page among the keywords that make its file: no keyword makes the
// index page's file under this name.
inline constexpr QLatin1String IndexPageMaker("the index page");

// Fills in what a run wrote after pagesWritten page files (the index page counted): the files
// replaced (those in existing, asked before anything was written), the keywords that shared a
// file name (and a keyword whose page the index page replaces), and the links between the
// keyword pages written. What an earlier call recorded is replaced.
void recordWrites(RunOutcome &outcome, const PageComposer &composer, int pagesWritten,
    const QSet<QByteArray> &existing);

} // namespace zelvaro
