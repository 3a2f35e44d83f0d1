#pragma once

#include <QtGlobal>

namespace zelvaro {

class PublishObserver;
struct UploadState;

// Works through shared's jobs over up to options.connections connections, each on its own
// thread, until all of them are done or the upload stops. Meanwhile tells observer the progress
// and saves the record now and then.
void runConnectionPool(UploadState &shared, PublishObserver &observer, qint64 bytesToSend);

} // namespace zelvaro
