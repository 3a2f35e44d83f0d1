#pragma once

#include "common/TestFiles.h"
#include "engine/compose/PageComposer.h"
#include "engine/run/RunSources.h"
#include "settings/DataFileParser.h"

#include <QTemporaryDir>
#include <QTest>

namespace zelvaro::test {

// One template, one article, one content block, one line and one keyword: every draw has a
// single outcome, so whole pages can be compared exactly. A null array leaves its source unset.
struct CompositionFixture
{
    QTemporaryDir dir;
    ProjectSettings settings;

    CompositionFixture(const QByteArray &pageTemplate, const QByteArray &article,
        const QByteArray &block, const QByteArray &line)
    {
        settings.templateFolder = makeDir(dir.filePath("t"));
        writeFile(dir.filePath("t/page.htm"), pageTemplate);
        if (!article.isNull())
            settings.articleFolder
                = writeFile(dir.filePath("a/story.txt"), article).section('/', 0, -2);
        if (!block.isNull())
            settings.contentBlockFolder
                = writeFile(dir.filePath("b/block.htm"), block).section('/', 0, -2);
        if (!line.isNull())
            settings.linesFile = writeFile(dir.filePath("lines.txt"), line + "\r\n");
        settings.indexTemplate = writeFile(dir.filePath("index.htm"), pageTemplate);
        settings.saveFolder = makeDir(dir.filePath("out"));
        settings.keywords = {"blue widgets"};
        settings.linkMode = LinkMode::Specific;
        settings.linkCount = "1";
    }

    // The page of the first keyword.
    QByteArray page()
    {
        ContentPools pools;
        fillPools(settings, pools);
        RandomSource random(1);
        PageComposer composer(settings, pools, random);
        return composer.composePage(0);
    }

    // Keywords and their cells from the bytes of a data file.
    void useData(const QByteArray &bytes)
    {
        DataFileParser parser(QStringLiteral("The data file"), false);
        parser.feed(bytes);
        QVERIFY2(parser.finish(), qPrintable(parser.refusal()));
        settings.data = parser.takeTable();
        settings.keywords = settings.data.keywords();
    }

    // Every keyword's page, in list order.
    QByteArrayList pages()
    {
        ContentPools pools;
        fillPools(settings, pools);
        RandomSource random(1);
        PageComposer composer(settings, pools, random);
        QByteArrayList all;
        for (int i = 0; i < settings.keywords.size(); ++i)
            all.append(composer.composePage(i));
        return all;
    }

    QByteArray index()
    {
        ContentPools pools;
        fillPools(settings, pools);
        RandomSource random(1);
        PageComposer composer(settings, pools, random);
        return composer.composeIndex(readFile(settings.indexTemplate));
    }
};

} // namespace zelvaro::test
