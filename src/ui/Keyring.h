#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace zelvaro::ui {

// Where the window keeps the passwords the user asks it to remember: the system keyring, never
// the settings store. Every call answers later, on the interface thread; tests give the window a
// keyring of their own.
class Keyring
{
public:
    enum class Status { Done, NotFound, Unavailable };
    struct Answer
    {
        Status status = Status::Done;
        QString password; // what read() found
        QString reason; // why the keyring could not be used
    };
    using Callback = std::function<void(const Answer &)>;

    virtual ~Keyring() = default;
    // context ends the wait: once it is gone, done is never called.
    virtual void read(const QString &login, QObject *context, Callback done) = 0;
    virtual void write(
        const QString &login, const QString &password, QObject *context, Callback done)
        = 0;
    virtual void remove(const QString &login, QObject *context, Callback done) = 0;

    // The desktop's keyring (Secret Service, KWallet) through QtKeychain.
    static std::unique_ptr<Keyring> system();
};

} // namespace zelvaro::ui
