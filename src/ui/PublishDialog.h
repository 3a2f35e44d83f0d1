#pragma once

#include "publish/FolderPublisher.h"

#include <QDialog>

class QCheckBox;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zelvaro::ui {

class Keyring;
class PublishRun;

// "Publish...": uploads the save folder to a web host over SFTP, FTPS or FTP. The address is
// kept without a password; the password lives in the field while the dialog is open and, when
// "Remember" is ticked, in the system keyring. Esc cancels an upload, or closes the dialog.
class PublishDialog : public QDialog
{
    Q_OBJECT
public:
    // keyring must outlive the dialog.
    PublishDialog(Keyring &keyring, QWidget *parent = nullptr);
    ~PublishDialog() override;

    // Before each opening: the folder to upload and the address last used.
    void prepare(const QString &folder, const QString &address);
    bool isPublishing() const;

    // The name a login has in the keyring: scheme, user, host and port.
    static QString keyringLogin(const PublishTarget &target);

signals:
    // An upload to address (without password) is starting: the window stores it.
    void targetChosen(const QString &address);
    // An upload is over, whatever its outcome.
    void publishFinished(const zelvaro::PublishOutcome &outcome);

public slots:
    void reject() override;

private:
    void setUpWidgets();
    // The address and login fields, with the buttons beside them.
    QFormLayout *createLoginForm();
    // The save folder, the progress and the outcome.
    void createStatusWidgets();
    // The row of buttons at the bottom.
    QHBoxLayout *createButtons();
    void publish();
    void start(const PublishOptions &options);
    void acceptHostKey();
    void browseKeyFile();
    void browseCaFile();
    void loginChanged();
    void rememberPassword(const PublishTarget &target);
    void showKeyringProblem(const QString &reason);
    void showStarted(int files, qint64 bytes);
    void showProgress(int filesDone, int files, qint64 bytesDone, qint64 bytes);
    void showOutcome(const PublishOutcome &outcome);
    void setBusy(bool busy);
    void updateProtocolFields();

    Keyring &m_keyring;
    PublishRun *m_run = nullptr;
    QString m_folder;
    // The keyring entry the password field was filled from, if any.
    QString m_rememberedLogin;
    QString m_loadedLogin;
    bool m_keyringUsable = true;
    // What the last upload was started with, for a retry with an accepted host key.
    PublishOptions m_lastOptions;
    QString m_offeredHostKey;

    QLineEdit *m_addressEdit = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_rememberOption = nullptr;
    QLabel *m_keyringLabel = nullptr;
    QLineEdit *m_keyFileEdit = nullptr;
    QPushButton *m_browseKeyFileButton = nullptr;
    QLineEdit *m_caFileEdit = nullptr;
    QPushButton *m_browseCaFileButton = nullptr;
    QCheckBox *m_deleteRemovedOption = nullptr;
    QCheckBox *m_sendAllOption = nullptr;
    QLabel *m_folderLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_outcomeLabel = nullptr;
    QPushButton *m_acceptHostKeyButton = nullptr;
    QPushButton *m_publishButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};

} // namespace zelvaro::ui
