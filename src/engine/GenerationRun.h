#pragma once

#include "engine/AdCodes.h"
#include "engine/KeywordSpellings.h"
#include "engine/LinkBlocks.h"
#include "engine/PageText.h"
#include "engine/RunObserver.h"
#include "pools/ContentPools.h"
#include "pools/FileAccess.h"
#include "pools/RandomSource.h"
#include "settings/ProjectSettings.h"
#include "settings/UserPrompts.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

namespace zelvaro {

inline const QString PagesCreatedMessage = QStringLiteral("Pages created!");

enum class RunStatus { Refused, Failed, Cancelled, Completed };

struct RunOutcome
{
    RunStatus status = RunStatus::Refused;
    // The refusal, the failure's description, the cancellation's, or "Pages created!".
    QString message;
    RunFailure failure;
    int pagesWritten = 0;
};

// A whole run, as "&Make pages" does it once the settings are filled: checkInput, the sources,
// the pages, the index page, "Pages created!". Nothing escapes it: refusals, failures and
// cancellations come back as the outcome, after being shown through prompts and observer.
// Setting *stopRequested (from any thread, or a signal handler) ends the run after the page
// being written; the index page is then not written.
RunOutcome makePages(const ProjectSettings &settings, RandomSource &random, UserPrompts &prompts,
                     RunObserver &observer, const std::atomic<bool> *stopRequested = nullptr);

// Fills the pools in their fixed order: articles, templates, content blocks, the template
// count, the lines, the article and content-block counts. Throws FileSystemError.
void fillPools(const ProjectSettings &settings, ContentPools &pools);

// The whole text of the index template, or the empty text when it names no file.
QByteArray readIndexTemplate(const QString &IndexTemplate);

// Composes and writes the pages of one run from validated settings and filled pools.
// File-system failures pass through as FileSystemError.
class GenerationRun
{
public:
    GenerationRun(const ProjectSettings &settings, ContentPools &pools, RandomSource &random);
    ~GenerationRun();

    // Told of every page file written.
    void setObserver(RunObserver *observer) { m_observer = observer; }
    // Once *flag is true, writePages writes no further page.
    void setStopFlag(const std::atomic<bool> *flag) { m_stopFlag = flag; }
    // Whether writePages ended early because the stop flag was set.
    bool stopped() const { return m_stopped; }

    // Whether CreatePages composes the next pages on a second thread while it writes; on by
    // default when more than one CPU is available. The pages are the same either way.
    void setComposeAhead(bool on) { m_composeAhead = on; }
    static bool composeAheadByDefault();

    // The page of every keyword, in list order.
    void writePages();
    // Composes the page of one keyword and writes it.
    void writePage(const QByteArray &keyword);
    // Composes the index page and writes it as "index".
    void writeIndex();
    // Writes a page file named Keyword3 plus the extension directly into SaveFolder.
    void savePage(QByteArrayView Keyword3, QByteArrayView content);

    // The composition steps alone, without writing.
    QByteArray composePage(const QByteArray &keyword);
    QByteArray composeIndex();

    int pagesWritten() const { return m_written; }
    int totalPages() const;
    // The keywords as the run uses them, in the local 8-bit encoding.
    const QList<QByteArray> &keywords() const { return m_keywords; }

private:
    // A keyword in its plain, plus and minus spellings.
    struct Spelled
    {
        QByteArray plain, plus, minus;
    };
    Spelled spellingsOf(int position) const;
    // Whether keyword is the one the page loop is on, whose spellings are ready.
    bool onCurrent(const QByteArray &keyword) const;
    static void replaceSpellings(PageText &page, int tokens, const Spelled &keyword);
    QByteArray compose(QByteArray pageTemplate, const Spelled *keyword, const QByteArray &avoid);

    const ProjectSettings &m_settings;
    ContentPools &m_pools;
    RandomSource &m_random;
    QList<QByteArray> m_keywords;
    QByteArray m_extension;
    QByteArray m_headerTag;
    KeywordSpellings m_spellings;
    LinkBlocks m_links;
    AdCodes m_ads;
    // Kept from page to page so that their room is reused.
    std::vector<int> m_linkPositions;
    QByteArray m_horizontal;
    QByteArray m_vertical;
    int m_current = -1; // the keyword CreatePages is on
    bool m_composeAhead = composeAheadByDefault();
    std::unique_ptr<FileAccess::FolderWriter> m_writer;
    RunObserver *m_observer = nullptr;
    const std::atomic<bool> *m_stopFlag = nullptr;
    bool m_stopped = false;
    bool stopRequested() const { return m_stopFlag && m_stopFlag->load(std::memory_order_relaxed); }
    int m_written = 0;
};

} // namespace zelvaro
