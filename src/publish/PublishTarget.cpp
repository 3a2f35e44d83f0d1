#include "PublishTarget.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>

namespace zelvaro {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PublishTarget", text);
}

// The typed address as a message may quote it: a password in it replaced by "***", even where
// the rest is not a valid address. A password may hold '/' or '@': everything from the first
// colon of the user part to the last '@' goes, which may take more than the password, never less.
QString shownWithoutPassword(const QString &typed)
{
    const qsizetype start = typed.indexOf(QStringLiteral("://"));
    if (start < 0)
        return typed;
    const qsizetype authorityStart = start + 3;
    const qsizetype colon = typed.indexOf(u':', authorityStart);
    const qsizetype at = typed.lastIndexOf(u'@');
    // A colon after an '@' or a '/' is a port's or the folder's.
    const qsizetype firstAt = typed.indexOf(u'@', authorityStart);
    const qsizetype firstSlash = typed.indexOf(u'/', authorityStart);
    if (colon < 0 || at <= colon + 1 || (firstAt >= 0 && firstAt < colon)
        || (firstSlash >= 0 && firstSlash < colon))
        return typed;
    return typed.left(colon + 1) + QStringLiteral("***") + typed.mid(at);
}

// Whether text holds a control character: a line break in a folder or a user name would end an
// FTP command early, or make a name on the server nobody can type.
bool holdsControlCharacter(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace

std::optional<PublishTarget> PublishTarget::parse(const QString &address, QString *error)
{
    const auto refuse = [&](const QString &why) -> std::optional<PublishTarget> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (address.trimmed().isEmpty())
        return refuse(tr("The publish address is empty."));
    // Before anything that quotes the address.
    const QString shown = shownWithoutPassword(address);
    if (!url.password().isEmpty() || shown != address)
        return refuse(tr("Take the password out of the publish address: an address is stored "
                         "and shown, a password never is."));
    if (!url.isValid() || url.host().isEmpty())
        return refuse(tr("\"%1\" is not an address like sftp://user@host/folder.").arg(shown));

    PublishTarget target;
    target.m_scheme = url.scheme().toLower();
    if (target.m_scheme == u"sftp") {
        target.m_protocol = Protocol::Sftp;
        target.m_port = 22;
    } else if (target.m_scheme == u"ftps") {
        target.m_protocol = Protocol::Ftps;
        target.m_port = 21;
    } else if (target.m_scheme == u"ftp") {
        target.m_protocol = Protocol::Ftp;
        target.m_port = 21;
    } else {
        return refuse(tr("Cannot publish to \"%1\": use sftp://, ftps:// or ftp://.").arg(shown));
    }
    if (url.userName().isEmpty())
        return refuse(tr("The publish address names no user: write it as %1://user@%2/folder.")
                          .arg(target.m_scheme, url.host()));
    if (!url.query().isEmpty() || !url.fragment().isEmpty())
        return refuse(tr("\"%1\" is not an address like sftp://user@host/folder.").arg(shown));
    target.m_user = url.userName();
    target.m_host = url.host();
    if (url.port() > 0) {
        target.m_port = url.port();
        target.m_portGiven = true;
    }
    QString folder = url.path(QUrl::FullyDecoded);
    if (holdsControlCharacter(folder) || holdsControlCharacter(target.m_user))
        return refuse(tr("The address \"%1\" holds a control character, such as a line break, in "
                         "its user or folder: a name on the server cannot.")
                          .arg(shown));
    if (folder.isEmpty())
        folder = QStringLiteral("/");
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // A folder of the address is a name on the server; "." and ".." would leave it.
    const QStringList parts = folder.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == u"." || part == u"..")
            return refuse(tr("The folder of \"%1\" cannot hold \".\" or \"..\".").arg(shown));
    }
    target.m_folder = folder;
    return target;
}

QString PublishTarget::address() const
{
    QUrl url;
    url.setScheme(m_scheme);
    url.setUserName(m_user);
    url.setHost(m_host);
    if (m_portGiven)
        url.setPort(m_port);
    url.setPath(m_folder);
    return url.toString(QUrl::FullyEncoded);
}

QByteArray PublishTarget::folderUrl() const
{
    // curl's ftps:// is implicit TLS; explicit TLS is ftp:// with TLS required.
    const QString scheme
        = m_protocol == Protocol::Sftp ? QStringLiteral("sftp") : QStringLiteral("ftp");
    QUrl url;
    url.setScheme(scheme);
    url.setHost(m_host);
    url.setPort(m_port);
    url.setPath(m_folder);
    return url.toEncoded(QUrl::FullyEncoded);
}

QByteArray PublishTarget::fileUrl(const QString &fileName) const
{
    return folderUrl() + QUrl::toPercentEncoding(fileName);
}

QString PublishTarget::sftpCommandPath(const QString &fileName) const
{
    // curl leaves "~" alone in commands; a relative path starts at the home folder.
    if (m_folder.startsWith(u"/~/"))
        return m_folder.mid(3) + fileName;
    return m_folder + fileName;
}

QString PublishTarget::plainTextWarning() const
{
    if (m_protocol != Protocol::Ftp)
        return {};
    return tr("Warning: ftp:// sends the password and the pages unencrypted; use ftps:// or "
              "sftp:// where the host offers it.");
}

} // namespace zelvaro
