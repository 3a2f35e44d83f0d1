/*
 * Collects an upload's address, password and options, checks them, and hands them with the
 * prepared folder to a PublishRun, whose signals drive the progress bar and the outcome text.
 * prepare() sets the folder and address for each use, and the password may come from the keyring
 * once the address parses. publish() and acceptHostKey() both go through start(), which keeps the
 * options so that an upload stopped by an unknown host key can be repeated with that key accepted.
 * reject() serves Cancel, Close and Esc alike: it stops an upload that is going, and otherwise
 * forgets the password and closes.
 */
#include "ui/PublishDialog.h"

#include "publish/PublishManifest.h"
#include "publish/PublishSummary.h"
#include "ui/Dialogs.h"
#include "ui/Keyring.h"
#include "ui/PublishRun.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvaro::ui {

namespace {

// The result becomes part of the keyring entry's name, so a changed word here would leave
// passwords stored under the old one unfound.
QString schemeOf(const PublishTarget &target)
{
    switch (target.protocol()) {
    case PublishTarget::Protocol::Sftp:
        return QStringLiteral("sftp");
    case PublishTarget::Protocol::Ftps:
        return QStringLiteral("ftps");
    case PublishTarget::Protocol::Ftp:
        break;
    }
    return QStringLiteral("ftp");
}

} // namespace

PublishDialog::PublishDialog(Keyring &keyring, QWidget *parent)
    : QDialog(parent)
    , m_keyring(keyring)
    , m_run(new PublishRun(this))
{
    setObjectName(QStringLiteral("publishDialog"));
    setWindowTitle(tr("Publish"));
    setUpWidgets();
    // Queued from the upload's thread.
    connect(m_run, &PublishRun::started, this, &PublishDialog::showStarted);
    connect(m_run, &PublishRun::progressed, this, &PublishDialog::showProgress);
    connect(m_run, &PublishRun::finished, this, &PublishDialog::showOutcome);
}

PublishDialog::~PublishDialog()
{
    // The upload stops and its thread ends before any widget goes.
    delete m_run;
    // The address field loses the keyboard as it goes, and must not call back into this.
    disconnect(m_addressEdit, nullptr, this, nullptr);
}

QString PublishDialog::keyringLogin(const PublishTarget &target)
{
    // All four values go into one arg() call, which replaces in a single pass; a user name holding
    // "%3" would be mangled by chained calls.
    return QStringLiteral("%1://%2@%3:%4")
        .arg(schemeOf(target), target.user(), target.host(), QString::number(target.port()));
}

bool PublishDialog::isPublishing() const
{
    return m_run->isRunning();
}

void PublishDialog::setUpWidgets()
{
    // The three create functions fill the member pointers that the layout and the connections
    // below use, so they come first. Their widgets have no parent until the layout is given to the
    // dialog, which then owns them.
    QFormLayout *form = createLoginForm();
    createStatusWidgets();
    QHBoxLayout *buttons = createButtons();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_folderLabel);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_outcomeLabel);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(m_publishButton, &QPushButton::clicked, this, &PublishDialog::publish);
    connect(m_cancelButton, &QPushButton::clicked, this, &PublishDialog::reject);
    connect(m_closeButton, &QPushButton::clicked, this, &PublishDialog::reject);
    connect(m_acceptHostKeyButton, &QPushButton::clicked, this, &PublishDialog::acceptHostKey);
    connect(m_browseKeyFileButton, &QPushButton::clicked, this, &PublishDialog::browseKeyFile);
    connect(m_browseCaFileButton, &QPushButton::clicked, this, &PublishDialog::browseCaFile);
    // Two signals for two costs: the keyring is asked only when editing ends, by Enter or by
    // leaving the field, while the fields for key and certificates follow each change of the text.
    connect(m_addressEdit, &QLineEdit::editingFinished, this, &PublishDialog::loginChanged);
    connect(m_addressEdit, &QLineEdit::textChanged, this, &PublishDialog::updateProtocolFields);
}

QFormLayout *PublishDialog::createLoginForm()
{
    auto *form = new QFormLayout;
    // A field and the buttons beside it on one row, the caption's access key leading to the field.
    const auto addRow = [form](const QString &caption, QWidget *field, QLayout *line) {
        auto *label = new QLabel(caption);
        label->setBuddy(field);
        form->addRow(label, line);
    };
    m_addressEdit = new QLineEdit;
    m_addressEdit->setObjectName(QStringLiteral("publishAddressEdit"));
    m_addressEdit->setPlaceholderText(QStringLiteral("sftp://user@host/~/www"));
    m_addressEdit->setToolTip(tr("sftp://user@host[:port]/folder, ftps://... (FTP with TLS) or "
                                 "ftp://...; without the password"));
    m_addressEdit->setMinimumWidth(m_addressEdit->fontMetrics().averageCharWidth() * 64);
    form->addRow(tr("&Address:"), m_addressEdit);

    m_passwordEdit = new QLineEdit;
    m_passwordEdit->setObjectName(QStringLiteral("publishPasswordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_rememberOption = new QCheckBox(tr("&Remember"));
    m_rememberOption->setObjectName(QStringLiteral("rememberPasswordOption"));
    m_rememberOption->setToolTip(tr("Keep the password in the system keyring"));
    auto *passwordLine = new QHBoxLayout;
    passwordLine->addWidget(m_passwordEdit, 1);
    passwordLine->addWidget(m_rememberOption);
    addRow(tr("Pass&word:"), m_passwordEdit, passwordLine);
    m_keyringLabel = new QLabel;
    m_keyringLabel->setObjectName(QStringLiteral("keyringStatusLabel"));
    m_keyringLabel->setWordWrap(true);
    // Stays hidden until showKeyringProblem has something to tell.
    m_keyringLabel->setVisible(false);
    form->addRow(QString(), m_keyringLabel);

    m_keyFileEdit = new QLineEdit;
    m_keyFileEdit->setObjectName(QStringLiteral("publishKeyFileEdit"));
    m_keyFileEdit->setPlaceholderText(tr("none: the SSH agent, or the password"));
    m_browseKeyFileButton = new QPushButton(tr("Browse..."));
    m_browseKeyFileButton->setObjectName(QStringLiteral("browseKeyFileButton"));
    auto *keyLine = new QHBoxLayout;
    keyLine->addWidget(m_keyFileEdit, 1);
    keyLine->addWidget(m_browseKeyFileButton);
    addRow(tr("SFTP &key file:"), m_keyFileEdit, keyLine);

    m_caFileEdit = new QLineEdit;
    m_caFileEdit->setObjectName(QStringLiteral("publishCaFileEdit"));
    m_caFileEdit->setPlaceholderText(tr("none: the system's certificates"));
    m_browseCaFileButton = new QPushButton(tr("Browse..."));
    m_browseCaFileButton->setObjectName(QStringLiteral("browseCaFileButton"));
    auto *caLine = new QHBoxLayout;
    caLine->addWidget(m_caFileEdit, 1);
    caLine->addWidget(m_browseCaFileButton);
    addRow(tr("FTPS &CA file:"), m_caFileEdit, caLine);

    m_deleteRemovedOption = new QCheckBox(tr("&Delete files the run no longer makes"));
    m_deleteRemovedOption->setObjectName(QStringLiteral("deleteRemovedOption"));
    m_deleteRemovedOption->setToolTip(tr("Only files this program uploaded there before"));
    form->addRow(QString(), m_deleteRemovedOption);
    m_sendAllOption = new QCheckBox(tr("Send &every file again"));
    m_sendAllOption->setObjectName(QStringLiteral("sendAllOption"));
    m_sendAllOption->setToolTip(tr("Even those the server holds as they were last uploaded"));
    form->addRow(QString(), m_sendAllOption);
    return form;
}

void PublishDialog::createStatusWidgets()
{
    m_folderLabel = new QLabel;
    m_folderLabel->setObjectName(QStringLiteral("publishFolderLabel"));
    m_folderLabel->setWordWrap(true);
    // Plain text, because a label left to guess could take a folder name with angle brackets for
    // markup. The outcome label needs the same for the server's words.
    m_folderLabel->setTextFormat(Qt::PlainText);

    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("publishProgressBar"));
    m_progressBar->setVisible(false);
    // The hidden bar keeps its place in the layout, so the dialog does not jump when an upload
    // starts or ends.
    QSizePolicy keepRoom = m_progressBar->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_progressBar->setSizePolicy(keepRoom);

    m_outcomeLabel = new QLabel;
    m_outcomeLabel->setObjectName(QStringLiteral("publishOutcomeLabel"));
    m_outcomeLabel->setWordWrap(true);
    m_outcomeLabel->setTextFormat(Qt::PlainText);
    // The server's words, to copy into a message to the host.
    m_outcomeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

QHBoxLayout *PublishDialog::createButtons()
{
    m_acceptHostKeyButton = new QPushButton(tr("Accept &host key"));
    m_acceptHostKeyButton->setObjectName(QStringLiteral("acceptHostKeyButton"));
    // Shown by showOutcome only, when the server's host key is unknown.
    m_acceptHostKeyButton->setVisible(false);

    m_publishButton = new QPushButton(tr("&Publish"));
    m_publishButton->setObjectName(QStringLiteral("publishButton"));
    // Enter in one of the fields presses this button.
    m_publishButton->setDefault(true);
    m_cancelButton = new QPushButton(tr("Cancel"));
    m_cancelButton->setObjectName(QStringLiteral("cancelPublishButton"));
    m_cancelButton->setVisible(false);
    m_closeButton = new QPushButton(tr("Close"));
    m_closeButton->setObjectName(QStringLiteral("closePublishButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_acceptHostKeyButton);
    buttons->addStretch(1);
    buttons->addWidget(m_publishButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_closeButton);
    return buttons;
}

// To be called each time the dialog is about to be used. An empty address keeps the one in the
// field, and while an upload is going the address, the outcome and the bar are left alone.
void PublishDialog::prepare(const QString &folder, const QString &address)
{
    m_folder = folder;
    if (!isPublishing() && !address.isEmpty())
        m_addressEdit->setText(address);
    m_folderLabel->setText(folder.isEmpty()
            ? tr("Choose the folder to save your pages to first: its files are what is uploaded.")
            : tr("Uploads the files of \"%1\" that changed since the last upload there.")
                  .arg(folder));
    if (!isPublishing()) {
        m_outcomeLabel->clear();
        m_acceptHostKeyButton->setVisible(false);
        m_progressBar->setVisible(false);
    }
    updateProtocolFields();
    // Setting the text from code does not emit editingFinished, and textChanged comes only if the
    // text differs, so both handlers are called by hand. This is also what reads a remembered
    // password again after reject() forgot it.
    loginChanged();
    m_addressEdit->setFocus();
}

void PublishDialog::updateProtocolFields()
{
    const QString address = m_addressEdit->text().trimmed();
    // Each file is used by one protocol only; both stay open while nothing is typed yet.
    const bool sftp = !address.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive);
    const bool ftps = !address.startsWith(QLatin1String("sftp"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("ftp:"), Qt::CaseInsensitive);
    const bool idle = !isPublishing();
    m_keyFileEdit->setEnabled(idle && sftp);
    m_browseKeyFileButton->setEnabled(idle && sftp);
    m_caFileEdit->setEnabled(idle && ftps);
    m_browseCaFileButton->setEnabled(idle && ftps);
}

// Fetches the remembered password of the login in the address field. The answer comes through a
// callback, so the field may have changed by then, and the callback checks for that before it
// fills anything in.
void PublishDialog::loginChanged()
{
    QString error;
    const std::optional<PublishTarget> target
        = PublishTarget::parse(m_addressEdit->text().trimmed(), &error);
    // An address that does not parse is passed over in silence here, since it may be half typed;
    // publish() shows the error.
    if (!target)
        return;
    const QString login = keyringLogin(*target);
    // Leaving the field again with the same login does not ask the keyring twice, even if it had
    // no password the first time.
    if (login == m_loadedLogin || !m_keyringUsable)
        return;
    // Set before the read, because the callback accepts an answer only for the login named here.
    // If the user goes from one host to another, the first host's late answer is dropped.
    m_loadedLogin = login;
    m_keyring.read(login, this, [this, login](const Keyring::Answer &answer) {
        if (login != m_loadedLogin)
            return; // the address changed meanwhile
        switch (answer.status) {
        case Keyring::Status::Done:
            // What the user typed meanwhile wins.
            if (m_passwordEdit->text().isEmpty()) {
                m_passwordEdit->setText(answer.password);
                // Notes that the keyring holds an entry for this login, which is what lets
                // rememberPassword remove it when the box is unticked.
                m_rememberedLogin = login;
                m_rememberOption->setChecked(true);
            }
            return;
        case Keyring::Status::NotFound:
            return;
        case Keyring::Status::Unavailable:
            showKeyringProblem(answer.reason);
            return;
        }
    });
}

void PublishDialog::showKeyringProblem(const QString &reason)
{
    // loginChanged, rememberPassword and setBusy all look at this flag: with it false the keyring
    // is not asked again, and the box stays disabled when an upload ends.
    m_keyringUsable = false;
    m_rememberOption->setChecked(false);
    m_rememberOption->setEnabled(false);
    m_keyringLabel->setText(
        tr("The system keyring is not available, so the password is not remembered: %1")
            .arg(reason));
    m_keyringLabel->setVisible(true);
}

// Brings the keyring in line with the "Remember" box. Ticked with a password writes it; unticked
// removes the entry, but only for a login known to be remembered. Ticked with an empty password
// does nothing, so an existing entry is kept.
void PublishDialog::rememberPassword(const PublishTarget &target)
{
    if (!m_keyringUsable)
        return;
    const QString login = keyringLogin(target);
    const QString password = m_passwordEdit->text();
    // Only an unavailable keyring is told; the upload does not wait for this answer.
    const auto done = [this](const Keyring::Answer &answer) {
        if (answer.status == Keyring::Status::Unavailable)
            showKeyringProblem(answer.reason);
    };
    if (m_rememberOption->isChecked() && !password.isEmpty()) {
        m_rememberedLogin = login;
        m_keyring.write(login, password, this, done);
    } else if (!m_rememberOption->isChecked() && m_rememberedLogin == login) {
        // Untick "Remember" to have the keyring forget it.
        m_rememberedLogin.clear();
        m_keyring.remove(login, this, done);
    }
}

// Checks everything that can be refused without the network, from the address to the readable
// files, and only then lets the login be remembered and the upload start. Each refusal returns
// with the dialog as it was, for the user to correct.
void PublishDialog::publish()
{
    QString error;
    const std::optional<PublishTarget> target
        = PublishTarget::parse(m_addressEdit->text().trimmed(), &error);
    if (!target) {
        Dialogs::warn(this, error);
        m_addressEdit->setFocus();
        return;
    }
    // Each time: the password and every page cross the network unencrypted.
    if (target->protocol() == PublishTarget::Protocol::Ftp
        && !Dialogs::confirm(
            this, target->plainTextWarning() + u'\n' + tr("Publish over plain FTP anyway?"), true))
        return;
    PublishOptions options;
    options.target = *target;
    options.password = m_passwordEdit->text();
    options.deleteRemoved = m_deleteRemovedOption->isChecked();
    options.sendAll = m_sendAllOption->isChecked();
    // Only the file of the chosen protocol is taken. A path left in the other field stays out of
    // the options, so it is not checked below and cannot hold up the upload.
    if (target->isSftp())
        options.privateKeyFile = m_keyFileEdit->text().trimmed();
    if (target->protocol() == PublishTarget::Protocol::Ftps)
        options.caFile = m_caFileEdit->text().trimmed();
    // An empty path means that no file was chosen, and passes.
    for (const QString &file : {options.privateKeyFile, options.caFile}) {
        if (!file.isEmpty() && !QFileInfo(file).isReadable()) {
            Dialogs::warn(this, tr("Cannot read \"%1\".").arg(file));
            return;
        }
    }
    // Past the last check, so an address that was refused is neither announced nor remembered.
    emit targetChosen(target->address());
    rememberPassword(*target);
    start(options);
}

// The common way into an upload, for a first try and for one with an accepted host key. It clears
// what the last outcome showed before the run begins.
void PublishDialog::start(const PublishOptions &options)
{
    // Kept for acceptHostKey, which repeats this upload, and for showOutcome, which names its
    // address.
    m_lastOptions = options;
    // A fingerprint offered by an earlier upload must not be accepted for this one.
    m_offeredHostKey.clear();
    m_acceptHostKeyButton->setVisible(false);
    m_outcomeLabel->clear();
    setBusy(true);
    // No totals until the folder is compared with the record.
    m_progressBar->setRange(0, 0);
    m_progressBar->setFormat({});
    m_progressBar->setVisible(true);
    m_run->start(m_folder, options, PublishManifest::defaultFolder());
}

void PublishDialog::acceptHostKey()
{
    // A copy, because start() overwrites m_lastOptions and clears m_offeredHostKey while it still
    // reads the options given to it.
    PublishOptions options = m_lastOptions;
    // The other options are those of the upload that met the key, not what the fields say now: the
    // key was offered by that host, and an address edited since may name another. Only the
    // password is read afresh.
    options.acceptedHostKey = m_offeredHostKey;
    options.password = m_passwordEdit->text();
    start(options);
}

void PublishDialog::setBusy(bool busy)
{
    for (QWidget *input : std::initializer_list<QWidget *> {m_addressEdit, m_passwordEdit,
             m_deleteRemovedOption, m_sendAllOption, m_publishButton, m_closeButton})
        input->setEnabled(!busy);
    // Two conditions, so that the end of an upload does not enable the box again when the keyring
    // is unavailable.
    m_rememberOption->setEnabled(!busy && m_keyringUsable);
    updateProtocolFields();
    m_cancelButton->setEnabled(busy);
    m_cancelButton->setVisible(busy);
    // The button just pressed is now disabled, so the keyboard moves to Cancel. This has to follow
    // the lines that enable and show it. When the upload ends, showOutcome chooses where the focus
    // goes.
    if (busy)
        m_cancelButton->setFocus();
}

void PublishDialog::showStarted(int files, qint64 bytes)
{
    // Replaces the endless bar with a counted one at 0, now that the totals are known.
    showProgress(0, files, 0, bytes);
}

void PublishDialog::showProgress(int filesDone, int files, qint64 bytesDone, qint64 bytes)
{
    const QLocale locale;
    // The bar counts files and the bytes appear only in its text: 3 of 12 files fills a quarter,
    // whatever their sizes. With no files to send the range is 0 to 1, as 0 to 0 would make the
    // bar endless.
    m_progressBar->setRange(0, qMax(files, 1));
    m_progressBar->setValue(filesDone);
    m_progressBar->setFormat(
        tr("%1 of %2 files, %3 of %4")
            .arg(locale.toString(filesDone), locale.toString(files),
                locale.formattedDataSize(bytesDone), locale.formattedDataSize(bytes)));
}

void PublishDialog::showOutcome(const PublishOutcome &outcome)
{
    // First, because the buttons that take the focus below must be enabled to receive it.
    setBusy(false);
    m_progressBar->setVisible(false);
    QStringList lines;
    if (outcome.status == PublishStatus::Completed) {
        // The address comes from the options of this upload, not from the field.
        lines.append(completedSummary(outcome, m_lastOptions.target.address()));
    } else {
        lines.append(outcome.message);
        lines.append(incompleteSummary(outcome));
    }
    // Warnings are added whether or not the upload completed.
    lines.append(outcome.warnings);
    m_outcomeLabel->setText(lines.join(u'\n'));
    // Acceptance is offered for an unknown key only. With any other host key problem the message
    // is shown without a way to go on from here.
    if (outcome.hostKeyProblem == HostKeyProblem::Unknown) {
        m_offeredHostKey = outcome.hostKeyFingerprint;
        m_acceptHostKeyButton->setToolTip(
            tr("Trust %1 from now on, and add it to known_hosts").arg(m_offeredHostKey));
        m_acceptHostKeyButton->setVisible(true);
        m_acceptHostKeyButton->setFocus();
    } else {
        m_closeButton->setFocus();
    }
    // Last, so that a listener finds the dialog already showing the outcome and no longer busy.
    emit publishFinished(outcome);
}

// Reached by Cancel, Close and Esc, so what it does depends on whether an upload is going, not on
// which of them was used.
void PublishDialog::reject()
{
    if (isPublishing()) {
        // Esc and Cancel stop the upload; the dialog stays to show how far it came.
        m_cancelButton->setEnabled(false);
        // Only a request: the upload ends later and reports through showOutcome, which brings the
        // Close button back. Closing then takes a second call.
        m_run->requestStop();
        return;
    }
    // The password stays only while the dialog is open; a remembered one is read again.
    m_passwordEdit->clear();
    // These options hold a copy of the password, so clearing the field alone would not be enough.
    m_lastOptions = {};
    // With no login here, prepare() reads the keyring again next time, and an answer still on its
    // way no longer matches and cannot fill the closed dialog.
    m_loadedLogin.clear();
    // Cleared along with the box below: were the login kept, publishing again with the box
    // unticked would remove the entry though the user never unticked it.
    m_rememberedLogin.clear();
    m_rememberOption->setChecked(false);
    QDialog::reject();
}

void PublishDialog::browseKeyFile()
{
    // Opens at the file already chosen, or at the .ssh folder of the home directory when the field
    // is empty.
    const QString file = Dialogs::getOpenFileName(this, tr("Choose the SSH private key"),
        m_keyFileEdit->text().isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh")
                                        : m_keyFileEdit->text(),
        tr("All files (*)"));
    if (!file.isEmpty())
        m_keyFileEdit->setText(file);
}

void PublishDialog::browseCaFile()
{
    const QString file = Dialogs::getOpenFileName(this, tr("Choose the certificates to trust"),
        m_caFileEdit->text().isEmpty() ? QDir::homePath() : m_caFileEdit->text(),
        tr("Certificates (*.pem *.crt);;All files (*)"));
    // The empty answer of a cancelled choice keeps the path that was there.
    if (!file.isEmpty())
        m_caFileEdit->setText(file);
}

} // namespace zelvaro::ui
