#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

namespace zelvaro {

// Hands composed pages, in order, from the thread that composes them to the thread that writes
// them. Bounded, so composing never runs far ahead of the disk.
class PageQueue
{
public:
    struct Page
    {
        QByteArrayView name; // the file name, viewed in the composer that outlives the queue
        QByteArray content;
        int position = 0; // in the keyword list
    };

    explicit PageQueue(size_t capacity)
        : m_capacity(capacity)
    {
    }

    // Composer side. False once the writer has stopped: composing should end. A full queue lets
    // the composer go on only once it is half empty, so that the two threads do not hand the
    // CPU to each other at every page.
    bool push(Page page)
    {
        std::unique_lock lock(m_mutex);
        if (m_pages.size() >= m_capacity)
            m_room.wait(lock, [&] { return m_stopped || m_pages.size() <= m_capacity / 2; });
        if (m_stopped)
            return false;
        m_pages.push_back(std::move(page));
        m_ready.notify_one();
        return true;
    }
    // No more pages: the composer finished, or failed with error (rethrown to the writer once it
    // has taken every page composed before the failure).
    void finish(std::exception_ptr error = nullptr)
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_error = error;
        m_ready.notify_one();
    }

    // Writer side. The next page, or none when the composer has finished or the queue was
    // stopped; rethrows the composer's failure.
    std::optional<Page> pop()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_finished || m_stopped || !m_pages.empty(); });
        if (m_stopped)
            return std::nullopt;
        if (m_pages.empty()) {
            if (m_error)
                std::rethrow_exception(m_error);
            return std::nullopt;
        }
        Page page = std::move(m_pages.front());
        m_pages.pop_front();
        if (m_pages.size() == m_capacity / 2)
            m_room.notify_one();
        return page;
    }
    // The writer gives up: the composer's next Push answers false.
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_room.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_room;
    std::deque<Page> m_pages;
    size_t m_capacity;
    bool m_finished = false;
    bool m_stopped = false;
    std::exception_ptr m_error;
};

} // namespace zelvaro
