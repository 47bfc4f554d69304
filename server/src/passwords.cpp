/*
 * Hashes and checks passwords with argon2id; the cost and salt travel inside the encoded text, so
 * verify needs no Cost.
 */
#include "passwords.h"

#include <QRandomGenerator>

#include <argon2.h>

#include <mutex>

namespace Passwords {

QString hash(const QByteArray &password, Cost cost)
{
    quint32 salt[4];
    QRandomGenerator::system()->fillRange(salt);
    // The salt is 4 * 4 = 16 bytes, and the length includes the terminating zero.
    const size_t length =
        argon2_encodedlen(cost.time, cost.memory_kib, 1, sizeof salt, 32, Argon2_id);
    QByteArray encoded(qsizetype(length), '\0');
    const int rc = argon2id_hash_encoded(cost.time, cost.memory_kib, 1, password.constData(),
                                         size_t(password.size()), salt, sizeof salt, 32,
                                         encoded.data(), length);
    // A failure gives a null string, which verify refuses.
    if (rc != ARGON2_OK)
        return {};
    return QString::fromLatin1(encoded.constData()); // stops at the terminating zero
}

bool verify(const QString &encoded, const QByteArray &password)
{
    if (!encoded.startsWith(u"$argon2id$"))
        return false;
    const QByteArray text = encoded.toLatin1();
    return argon2id_verify(text.constData(), password.constData(), size_t(password.size())) ==
           ARGON2_OK;
}

// The first call's cost fixes the value for the process; later arguments are ignored, and threads
// arriving meanwhile wait.
const QString &decoy(Cost cost)
{
    static QString value;
    static std::once_flag once;
    std::call_once(once, [&] {
        quint32 random[4];
        QRandomGenerator::system()->fillRange(random);
        value =
            hash(QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex(), cost);
    });
    return value;
}

} // namespace Passwords
