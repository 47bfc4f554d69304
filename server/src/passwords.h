#pragma once

#include <QByteArray>
#include <QString>

// Password hashes in argon2id's encoded form ("$argon2id$v=19$m=…,t=…,p=…$salt$hash"), with a
// fresh 16-byte salt from the system's secure source. Both calls take tens of milliseconds on
// purpose: callers run them on a worker thread, never on the event loop.
namespace Passwords {

struct Cost {
    quint32 time = 2;
    quint32 memory_kib = 19456;
};

QString hash(const QByteArray &password, Cost cost = {});
bool verify(const QString &encoded, const QByteArray &password);
// A hash of a random password, verified when a name is unknown so that a failed sign-in takes
// as long whether or not the account exists.
const QString &decoy(Cost cost = {});

} // namespace Passwords
