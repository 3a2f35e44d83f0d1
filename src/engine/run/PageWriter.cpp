/*
 * Puts a run's files into the save folder, with pages composed either one by one on the calling
 * thread or by Workers. On both paths a file's bytes are compared with what the folder holds when
 * keepUnchanged is set, and the result is noted. The stop state, counters and kept names live
 * here, and Workers updates them through this class.
 */
#include "engine/run/PageWriter.h"

#include "engine/run/PageWriterWorkers.h"
#include "platform/SystemCalls.h"

#include <algorithm>

namespace zelvaro {

PageWriter::PageWriter(const ProjectSettings &settings, PageComposer &composer)
    : m_settings(settings)
    , m_composer(composer)
{
}

PageWriter::~PageWriter() = default;

int PageWriter::totalPages() const
{
    return m_composer.keywordCount() + (m_settings.indexTemplate.isEmpty() ? 0 : 1);
}

int PageWriter::defaultWriterThreads()
{
    // As many as the CPUs this process may use (taskset counts); the run itself finds how many
    // of them help. Beyond 16, more only queue up for the folder.
    return std::clamp(SystemCalls::availableCpus(), 1, 16);
}

FolderWriter &PageWriter::folder()
{
    if (!m_folder)
        m_folder = std::make_unique<FolderWriter>(m_settings.saveFolder);
    return *m_folder;
}

void PageWriter::writePages()
{
    if (m_writerThreads <= 0) {
        writeOneAtATime();
        return;
    }
    // run answers false only when not one thread could be started. Nothing has been written then,
    // so starting from the first page repeats no work.
    if (!Workers(*this, std::min(m_writerThreads, 16), m_threadUse).run()) {
        writeOneAtATime();
        return;
    }
    // Workers can see the flag and end by themselves before run's loop looks at it, so it is read
    // again here; otherwise a run cut short would pass for a finished one.
    m_stopped = m_stopped || stopRequested();
}

void PageWriter::writeOneAtATime()
{
    const int n = m_composer.keywordCount();
    PageComposer::Scratch scratch;
    std::vector<PageSlice> slices;
    for (int i = 0; i < n; ++i) {
        if (stopRequested()) {
            m_stopped = true;
            return;
        }
        const bool measured = measures(i);
        const QByteArray page = m_composer.composePage(i, scratch, measured ? &slices : nullptr);
        savePage(m_composer.pageFileName(i), page);
        // Measured after saving, so a page whose write throws is not added to the similarity.
        if (measured)
            measure(i, page, slices);
    }
}

void PageWriter::measure(int position, QByteArrayView content, std::span<const PageSlice> slices)
{
    m_similarity->add(m_composer.fileOf(position), content, slices);
}

void PageWriter::writeIndex(const QByteArray &indexTemplate)
{
    savePage(m_composer.indexFileName(), m_composer.composeIndex(indexTemplate));
}

void PageWriter::writeFile(QByteArrayView name, QByteArrayView content)
{
    if (!keptUnchanged(name, content))
        folder().write(name, content);
}

void PageWriter::savePage(QByteArrayView fileName, QByteArrayView content)
{
    if (!keptUnchanged(fileName, content))
        folder().write(fileName, content);
    reportPage();
}

bool PageWriter::holdsSame(QByteArrayView name, QByteArrayView content)
{
    return m_settings.keepUnchanged && folder().holdsSame(name, content);
}

bool PageWriter::keptUnchanged(QByteArrayView name, QByteArrayView content)
{
    const bool same = holdsSame(name, content);
    noteFile(name, same);
    return same;
}

// The count goes by writes and the set by names: two pages that share a name and are both left
// alone add 2 to m_unchanged but one name to m_keptNames.
void PageWriter::noteFile(QByteArrayView name, bool unchanged)
{
    if (!m_settings.keepUnchanged)
        return;
    // A name left alone and written later in the run (keywords sharing a file name) was
    // replaced after all.
    if (unchanged) {
        ++m_unchanged;
        m_keptNames.insert(name.toByteArray());
    } else if (!m_keptNames.isEmpty()) {
        m_keptNames.remove(name.toByteArray());
    }
}

void PageWriter::reportPage()
{
    ++m_written;
    if (m_observer)
        m_observer->pageWritten(m_written, totalPages());
}

} // namespace zelvaro
