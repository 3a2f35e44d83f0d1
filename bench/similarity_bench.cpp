// Times the measure of how alike pages are on a run of synthetic pages made as a run makes them:
// one of 3 templates, one of 20 articles, one of 10 content blocks, 6 of 200 lines, the keyword
// and 15 links to other keywords. Pages are made one at a time and dropped once sketched, so
// the peak RSS is that of the measure. Prints milliseconds of sketching (add) and of finding
// the alike pages (finish), the peak RSS, and the estimate's error against the exact Jaccard
// index of sampled pairs.
//   zelvaro_similarity_bench [PAGES] [THREADS]     (defaults 32767 and 1)
// THREADS add pages at once, and as many search the bands.
#include "engine/similarity/PageSimilarity.h"

#include <QByteArray>
#include <QList>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

using namespace zelvaro;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class Stock
{
public:
    Stock()
    {
        std::mt19937 random(20261217);
        const char *syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "bar",
            "den", "fil", "gor", "han", "jus", "kel", "mor", "nis", "pol", "quin", "ros", "tem"};
        for (int i = 0; i < 3000; ++i) {
            QByteArray word;
            const int parts = 1 + int(random() % 3);
            for (int p = 0; p < parts; ++p)
                word += syllables[random() % std::size(syllables)];
            m_vocabulary.append(word);
        }
        for (int i = 0; i < 3; ++i) {
            m_templates.append("<!DOCTYPE html><html><head><title>%%KEY%%</title><style>body "
                               "{font:14px sans-serif} .nav a {margin:4px}</style><script>"
                               "var page = {name: 'x', count: 3};</script></head><body>\n<h1>"
                               "%%KEY%%</h1>\n<div class=\"nav\">%%LINKS%%</div>\n"
                + paragraphs(random, 6, 60) + "%%ARTICLE%%\n" + paragraphs(random, 4, 50)
                + "%%BLOCK%%\n%%LINES%%\n<!-- footer -->" + paragraphs(random, 2, 40)
                + "</body></html>\n");
        }
        for (int i = 0; i < 20; ++i)
            m_articles.append(paragraphs(random, 8, 120));
        for (int i = 0; i < 10; ++i)
            m_blocks.append(paragraphs(random, 2, 60));
        for (int i = 0; i < 200; ++i)
            m_lines.append(paragraphs(random, 1, 14));
    }

    // Page i of the run, the same every time.
    QByteArray page(int i) const
    {
        std::mt19937 random(quint32(i) * 2654435761u + 1);
        QByteArray text = m_templates.at(int(random() % 3));
        QByteArray links;
        for (int n = 0; n < 15; ++n) {
            const QByteArray other = keyword(int(random() % 32767));
            links += "<a href=\"" + other + ".php\">" + other + "</a> ";
        }
        QByteArray lines;
        for (int n = 0; n < 6; ++n)
            lines += m_lines.at(int(random() % 200));
        text.replace("%%KEY%%", keyword(i));
        text.replace("%%LINKS%%", links);
        text.replace("%%ARTICLE%%", m_articles.at(int(random() % 20)));
        text.replace("%%BLOCK%%", m_blocks.at(int(random() % 10)));
        text.replace("%%LINES%%", lines);
        return text;
    }

private:
    QByteArray keyword(int i) const
    {
        return m_vocabulary.at(i % 3000) + ' ' + m_vocabulary.at((i / 3000 * 7 + i) % 3000);
    }

    QByteArray paragraphs(std::mt19937 &random, int count, int words) const
    {
        QByteArray text;
        for (int p = 0; p < count; ++p) {
            text += "<p>";
            for (int w = 0; w < words; ++w) {
                // Common words more often than rare ones.
                const double u = std::uniform_real_distribution<double>(0, 1)(random);
                text += m_vocabulary.at(int(std::pow(u, 3) * 2999));
                text += w % 12 == 11 ? ". " : " ";
            }
            text += "</p>\n";
        }
        return text;
    }

    QByteArrayList m_vocabulary;
    QByteArrayList m_templates;
    QByteArrayList m_articles;
    QByteArrayList m_blocks;
    QByteArrayList m_lines;
};

double exactJaccard(const QByteArray &a, const QByteArray &b)
{
    const std::vector<quint64> x = PageSimilarity::shingles(a);
    const std::vector<quint64> y = PageSimilarity::shingles(b);
    std::vector<quint64> both;
    std::set_intersection(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(both));
    const size_t either = x.size() + y.size() - both.size();
    return either == 0 ? 0.0 : 100.0 * double(both.size()) / double(either);
}

} // namespace

int main(int argc, char **argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 32767;
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const Stock stock;

    // Making the pages alone, to tell it apart from sketching them.
    qint64 bytes = 0;
    auto start = Clock::now();
    for (int i = 0; i < pages; ++i)
        bytes += stock.page(i).size();
    const double makingMs = millisecondsSince(start);
    const long before = peakKilobytes();

    PageSimilarity similarity(pages, 85);
    std::atomic<qint64> sketchingNs {0};
    std::vector<std::thread> workers;
    start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Thread CPU time: the machine may be busy with other work.
            qint64 ns = 0;
            for (int i = t; i < pages; i += threads) {
                const QByteArray page = stock.page(i);
                const qint64 before = threadCpuNs();
                similarity.add(i, page);
                ns += threadCpuNs() - before;
            }
            sketchingNs += ns;
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    const double addWallMs = millisecondsSince(start);
    start = Clock::now();
    const SimilaritySummary summary = similarity.finish(threads);
    const double finishMs = millisecondsSince(start);
    const long after = peakKilobytes();

    std::printf(
        "pages %d, average %lld bytes, threads %d\n", pages, bytes / std::max(1, pages), threads);
    std::printf("making pages alone: %.0f ms\n", makingMs);
    std::printf(
        "sketching (add, CPU summed over threads): %.0f ms; add phase wall with making: %.0f ms\n",
        double(sketchingNs.load()) / 1e6, addWallMs);
    std::printf("finding alike pages (finish): %.0f ms\n", finishMs);
    std::printf("peak RSS: %ld KB before the measure, %ld KB after (+%ld KB, %.2f KB per page)\n",
        before, after, after - before, double(after - before) / std::max(1, pages));
    std::printf("pages at 85 %%: %d; nearest min %d, median %d, max %d\n", summary.pagesAtLimit,
        summary.nearestMin, summary.nearestMedian, summary.nearestMax);
    std::printf("histogram:");
    for (const int count : summary.histogram)
        std::printf(" %d", count);
    std::printf("\n");

    // The nearest found against the nearest of all pages by estimate, on sampled pages.
    std::mt19937 sampler(11);
    int shortfall = 0;
    int missed = 0;
    int sampled = 0;
    for (int n = 0; n < 100 && pages > 1; ++n) {
        const int a = int(sampler() % quint32(pages));
        int best = 0;
        for (int b = 0; b < pages; ++b) {
            if (b != a)
                best = std::max(best, similarity.similarity(a, b));
        }
        shortfall = std::max(shortfall, best - summary.nearest.at(a));
        missed += best > summary.nearest.at(a);
        ++sampled;
    }
    std::printf("nearest found against all pages on %d sampled pages: below it on %d, by %d "
                "points at most\n",
        sampled, missed, shortfall);

    // The estimate against the exact index on sampled pairs, and on the most alike.
    std::mt19937 random(7);
    double worst = 0;
    double total = 0;
    int samples = 0;
    int over5 = 0;
    QList<SimilarPair> pairs = summary.mostAlike;
    for (int n = 0; n < 400 && pages > 1; ++n) {
        const int a = int(random() % quint32(pages));
        const int b = int(random() % quint32(pages));
        if (a != b)
            pairs.append({a, b, similarity.similarity(a, b)});
    }
    for (const SimilarPair &pair : pairs) {
        const double exact = exactJaccard(stock.page(pair.a), stock.page(pair.b));
        const double error = std::abs(similarity.similarity(pair.a, pair.b) - exact);
        worst = std::max(worst, error);
        total += error;
        over5 += error > 5;
        ++samples;
    }
    std::printf("estimate against exact Jaccard on %d pairs: mean error %.2f points, largest "
                "%.2f, over 5 points: %d\n",
        samples, samples ? total / samples : 0.0, worst, over5);
    return 0;
}
