/*
 * Decides whether an SFTP connection may go on, from the key the server offers and curl's
 * comparison of it with the known hosts. A revoked key is refused first, a match is accepted, and
 * an unlisted key passes only if its fingerprint is the accepted one and it could be added to the
 * known hosts file. Each refusal leaves its message in the shared UploadState, changed under its
 * mutex.
 */
#include "SftpHostKey.h"

#include "KnownHosts.h"
#include "PublishText.h"
#include "UploadState.h"

namespace zelvaro {

namespace {

// The key's type is the first field of its blob; empty when the blob has no such field.
QByteArray keyTypeOf(const QByteArray &blob)
{
    if (blob.size() < 4)
        return {};
    const auto *bytes = reinterpret_cast<const uchar *>(blob.constData());
    // The length is big-endian: bytes 0, 0, 0, 11 announce the 11 characters of "ssh-ed25519".
    // Reading through uchar keeps bytes above 127 from turning negative.
    const quint32 length = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16
        | quint32(bytes[2]) << 8 | quint32(bytes[3]);
    // Compared with what is left after the length field, since adding 4 to a huge length could
    // wrap around. The check above keeps the subtraction from going below zero.
    if (length > quint32(blob.size() - 4))
        return {};
    return blob.mid(4, qsizetype(length));
}

} // namespace

int checkSftpHostKey(UploadState &state, const curl_khkey *found, curl_khmatch match)
{
    // curl gives raw bytes when len is set, and zero-terminated base64 text when it is 0;
    // everything below works on the raw blob.
    const QByteArray blob = found->len > 0 ? QByteArray(found->key, qsizetype(found->len))
                                           : QByteArray::fromBase64(QByteArray(found->key));
    const PublishOptions &options = *state.options;
    const QString host = options.target.host() + u':' + QString::number(options.target.port());
    // Before anything trusts it: a revoked key may also be listed as known, or be accepted.
    if (KnownHosts::isRevoked(options.knownHostsFile, blob)) {
        const std::lock_guard lock(state.mutex);
        state.hostKeyFingerprint = KnownHosts::fingerprint(blob);
        state.hostKeyProblem = HostKeyProblem::Revoked;
        state.fail({},
            publishText("The host key of %1, %2, is marked revoked in \"%3\": it is never "
                        "trusted, whatever fingerprint is accepted. Ask the host's administrator "
                        "which key the server should offer.")
                .arg(host, state.hostKeyFingerprint, options.knownHostsFile));
        return CURLKHSTAT_REJECT;
    }
    if (match == CURLKHMATCH_OK)
        return CURLKHSTAT_FINE;
    const QString fingerprint = KnownHosts::fingerprint(blob);

    // Held to the end, so that checks running at the same time cannot both find the key not yet
    // added and append it twice.
    const std::lock_guard lock(state.mutex);
    // Only a host without a listed key gets here. A changed key is refused below even when its
    // fingerprint is the accepted one.
    if (match == CURLKHMATCH_MISSING && fingerprint == options.acceptedHostKey) {
        // Once the key is added or an error is stored, later connections reuse that result and
        // leave the file alone.
        if (!state.hostKeyAdded && state.hostKeyAddError.isEmpty()) {
            const QByteArray keyType = keyTypeOf(blob);
            QString error;
            if (keyType.isEmpty())
                error = publishText("The host key of %1 has a form this program does not know.")
                            .arg(host);
            else if (KnownHosts::append(options.knownHostsFile, options.target.host(),
                         options.target.port(), keyType, blob, &error))
                state.hostKeyAdded = true;
            state.hostKeyAddError = error;
        }
        // The key is already in the file, so curl is told to go on but not to add it itself.
        if (state.hostKeyAdded)
            return CURLKHSTAT_FINE;
        state.fail({}, state.hostKeyAddError);
        return CURLKHSTAT_REJECT;
    }

    state.hostKeyFingerprint = fingerprint;
    if (match == CURLKHMATCH_MISMATCH) {
        state.hostKeyProblem = HostKeyProblem::Changed;
        state.fail({},
            publishText(
                "The host key of %1 has changed: the server now offers %2, not the key \"%3\" "
                "holds for it. Someone may be intercepting the connection. Only if the host's "
                "administrator confirms the new key, remove the old one with ssh-keygen -R \"%4\" "
                "and accept the new one.")
                .arg(host, fingerprint, options.knownHostsFile,
                    KnownHosts::hostPattern(options.target.host(), options.target.port())));
    } else {
        // Takes every result other than a match or a mismatch, including an unlisted key whose
        // fingerprint was not accepted.
        state.hostKeyProblem = HostKeyProblem::Unknown;
        QString message
            = publishText("The host key of %1 is not in \"%2\"; its fingerprint is %3. Accept "
                          "it only if the host's administrator confirms that fingerprint.")
                  .arg(host, options.knownHostsFile, fingerprint);
        // Tells a user who did accept a fingerprint why that was not enough: the server offered a
        // different key.
        if (!options.acceptedHostKey.isEmpty())
            message += u' '
                + publishText("The fingerprint accepted, %1, is not that one.")
                      .arg(options.acceptedHostKey);
        state.fail({}, message);
    }
    return CURLKHSTAT_REJECT;
}

} // namespace zelvaro
