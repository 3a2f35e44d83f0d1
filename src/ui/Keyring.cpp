/*
 * Stores, reads and deletes passwords in the desktop keyring through QtKeychain jobs. Each call
 * builds one job for a login and hands it to start(), which sets it going and returns; the answer
 * comes later through the callback.
 */
#include "ui/Keyring.h"

#include <qt6keychain/keychain.h>

namespace zelvaro::ui {

namespace {

const QString Service = QStringLiteral("Zelvaro");

class SystemKeyring : public Keyring
{
public:
    void read(const QString &login, QObject *context, Callback done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(Service);
        job->setKey(login);
        // The text can be read only once the job has finished, so it is passed as a function for
        // start() to call then.
        start(job, context, std::move(done), [job] { return job->textData(); });
    }

    void write(
        const QString &login, const QString &password, QObject *context, Callback done) override
    {
        auto *job = new QKeychain::WritePasswordJob(Service);
        job->setKey(login);
        job->setTextData(password);
        start(job, context, std::move(done), {});
    }

    void remove(const QString &login, QObject *context, Callback done) override
    {
        auto *job = new QKeychain::DeletePasswordJob(Service);
        job->setKey(login);
        start(job, context, std::move(done), {});
    }

private:
    // password is empty for writing and removing, and the answer then carries no password. The job
    // deletes itself after finishing, so nobody else may delete it or keep it.
    static void start(
        QKeychain::Job *job, QObject *context, Callback done, std::function<QString()> password)
    {
        // Without a keyring QtKeychain could fall back to a plain file: never.
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        // context is the receiver: when it is destroyed Qt drops the connection, but the job
        // itself still runs on.
        QObject::connect(job, &QKeychain::Job::finished, context,
            [done = std::move(done), password = std::move(password)](QKeychain::Job *finished) {
                Answer answer;
                switch (finished->error()) {
                case QKeychain::NoError:
                    answer.status = Status::Done;
                    if (password)
                        answer.password = password();
                    break;
                case QKeychain::EntryNotFound:
                    answer.status = Status::NotFound;
                    break;
                default:
                    answer.status = Status::Unavailable;
                    answer.reason = finished->errorString();
                    break;
                }
                done(answer);
            });
        job->start();
    }
};

} // namespace

std::unique_ptr<Keyring> Keyring::system()
{
    return std::make_unique<SystemKeyring>();
}

} // namespace zelvaro::ui
