#pragma once

#include "publish/FolderPublisher.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>

#include <cstdio>
#include <optional>

namespace zelvaro {

class RunSignals;

// The publish options of zelvaro-cli and the upload they ask for.
class CliPublish
{
public:
    // Adds --publish and the options that go with it.
    static void addOptionsTo(QCommandLineParser &parser);
    // Reads them after parsing. False, with *error set, on a usage error.
    bool read(const QCommandLineParser &parser, QString *error);

    // Whether --publish was given.
    bool isRequested() const { return !m_address.isEmpty(); }
    // The address of --publish as the store keeps it.
    QString targetAddress() const;
    // --publish-only: upload the save folder without making pages.
    bool isOnly() const { return m_only; }

    // Before any work: warns about plain FTP, checks the files given and gets the password.
    // Answers nothing, with *exitCode set, when the upload cannot go ahead.
    std::optional<PublishOptions> prepare(int *exitCode) const;
    // Uploads folder to where options lead, with a progress bar on a terminal unless quiet; the
    // signals' stop request cancels. With reportFile (or "-"), writes the report's "published"
    // block there. Answers the exit code: 0 only when every file is there.
    static int publish(const QString &folder, const PublishOptions &options, bool quiet,
        int columns, const RunSignals &stopSignals, const QString &reportFile);
    // What publish() does in two steps: the upload, with only its warnings printed...
    static PublishOutcome upload(const QString &folder, const PublishOptions &options, bool quiet,
        int columns, const RunSignals &stopSignals);
    // ...then its outcome, the summary of a completed one on summaryStream, and the exit code.
    static int showOutcome(const PublishOutcome &outcome, const PublishOptions &options,
        const RunSignals &stopSignals, FILE *summaryStream);
    // The run report's "published" block.
    static QJsonObject reportBlock(const PublishOutcome &outcome, const PublishOptions &options);

private:
    // ZELVARO_PUBLISH_PASSWORD, or asked on the terminal without echo when the login needs one.
    static QString password(bool required, const QString &prompt, bool *given);

    QString m_address;
    bool m_only = false;
    bool m_deleteRemoved = false;
    bool m_sendAll = false;
    QString m_acceptedHostKey;
    QString m_keyFile;
    QString m_caFile;
};

} // namespace zelvaro
