/*
 * Runs one thread per connection while the calling thread reports progress and saves the manifest.
 * The two sides meet in the shared state: its mutex covers the counts and the manifest copy, and
 * its condition variable wakes the caller when a worker ends. The caller leaves its loop once no
 * worker is running, then joins the threads.
 */
#include "ConnectionPool.h"

#include "PublishManifest.h"
#include "PublishObserver.h"
#include "UploadConnection.h"
#include "UploadState.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace zelvaro {

void runConnectionPool(UploadState &shared, PublishObserver &observer, qint64 bytesToSend)
{
    const PublishOptions &options = *shared.options;
    PublishManifest &manifest = *shared.manifest;
    const int total = int(shared.jobs.size());
    // The inner max keeps the upper bound at 1 or more, as clamp needs: 4 connections asked for 2
    // jobs give 2, and 0 asked gives 1.
    const int connections = std::clamp(options.connections, 1, std::max(1, total));
    std::vector<std::unique_ptr<UploadConnection>> pool;
    std::vector<std::thread> threads;
    // Set before the first thread starts, because a worker may finish and count itself down while
    // others are still being started.
    shared.connectionsRunning = connections;
    for (int c = 0; c < connections; ++c) {
        pool.push_back(std::make_unique<UploadConnection>(shared));
        threads.emplace_back([&shared, connection = pool.back().get()] {
            connection->run();
            const std::lock_guard lock(shared.mutex);
            --shared.connectionsRunning;
            shared.changed.notify_all();
        });
    }
    // The record is saved now and then, so that even a killed program loses little.
    QElapsedTimer sinceSaved;
    sinceSaved.start();
    int shownFiles = -1;
    qint64 shownBytes = -1;
    for (;;) {
        std::unique_lock lock(shared.mutex);
        // A missed or spurious wake-up does no harm: the state is read afresh at least about every
        // 100 ms.
        shared.changed.wait_for(lock, std::chrono::milliseconds(100));
        const bool running = shared.connectionsRunning > 0;
        const int filesDone = shared.filesDone;
        lock.unlock();
        const qint64 bytesDone = shared.bytesDone.load();
        if (filesDone != shownFiles || bytesDone != shownBytes) {
            observer.publishProgress(filesDone, total, bytesDone, bytesToSend);
            shownFiles = filesDone;
            shownBytes = bytesDone;
        }
        // Tested after the report, so the last pass still shows the final counts.
        if (!running)
            break;
        if (sinceSaved.elapsed() > 5000) {
            lock.lock();
            // Copied under the lock and saved outside it, so that workers do not wait for the
            // disk.
            const PublishManifest snapshot = manifest;
            lock.unlock();
            snapshot.save();
            sinceSaved.restart();
        }
    }
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace zelvaro
