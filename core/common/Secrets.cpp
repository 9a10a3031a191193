/*
 * Hashes secrets with PBKDF2-SHA256 and encrypts stored passwords with AES-256-GCM through
 * OpenSSL. Hashing needs no key; protecting gets a 32-byte key from a base64 key file through
 * loadOrCreateKey, which ProtectText may create and UnprotectText only reads, so decrypting never
 * makes a new key that could not open earlier values. Both readers accept values that lack their
 * prefix.
 */
#include "Secrets.h"

#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// Work factor written into each new hash; VerifySecret uses the count stored in the hash, so
// changing it leaves older hashes checkable.
constexpr int kIterations = 120000;
constexpr int kKeyLen = 32;
// A 12-byte nonce and a 16-byte tag frame every protected value, so a blob shorter than 28 bytes
// cannot be one.
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;
const QString kHashPrefix = QStringLiteral("pbkdf2-sha256");
const QString kProtPrefix = QStringLiteral("enc1:");

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    // An empty result tells callers that OpenSSL could not supply random bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), n) != 1)
        return {};
    return b;
}

QByteArray pbkdf2(const QByteArray& secret, const QByteArray& salt, int iterations)
{
    QByteArray out(kKeyLen, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kKeyLen, reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        return {};
    return out;
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    // Lengths are compared first because CRYPTO_memcmp needs equal sizes; only the contents are
    // compared in constant time.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

QByteArray loadOrCreateKey(const QString& keyFile, bool create, QString* error)
{
    QFile f(keyFile);
    if (f.open(QIODevice::ReadOnly)) {
        // Surrounding whitespace is trimmed before decoding; a file that does not decode to
        // exactly 32 bytes counts as damaged and is left untouched.
        QByteArray key = QByteArray::fromBase64(f.readAll().trimmed());
        if (key.size() == kKeyLen)
            return key;
        if (error)
            *error = QStringLiteral("key file %1 is damaged").arg(keyFile);
        return {};
    }
    // UnprotectText passes create=false, so a missing key file yields an error instead of a fresh
    // key.
    if (!create) {
        if (error)
            *error = QStringLiteral("key file %1 is missing").arg(keyFile);
        return {};
    }
    QByteArray key = randomBytes(kKeyLen);
    QSaveFile out(keyFile);
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed step leaves
    // no partial key file.
    if (key.isEmpty() || !out.open(QIODevice::WriteOnly)
        || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(key.toBase64()) < 0 || !out.commit()) {
        if (error)
            *error = QStringLiteral("cannot create key file %1").arg(keyFile);
        return {};
    }
    return key;
}

} // namespace

QString HashSecret(const QString& secret)
{
    const QByteArray salt = randomBytes(16);
    const QByteArray hash = pbkdf2(secret.toUtf8(), salt, kIterations);
    // The result is the prefix, 120000, 24 base64 characters of the 16-byte salt and 44 of the
    // 32-byte hash, joined with '$'.
    return QStringList{kHashPrefix, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(hash.toBase64())}
        .join(QLatin1Char('$'));
}

bool IsHashedSecret(const QString& stored)
{
    return stored.startsWith(kHashPrefix + QLatin1Char('$'));
}

bool VerifySecret(const QString& secret, const QString& stored)
{
    if (!IsHashedSecret(stored))
        return constantTimeEqual(secret.toUtf8(), stored.toUtf8());
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // The iteration count comes from stored data, so it is bounded to keep a bad value from
    // costing unbounded time.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray got = pbkdf2(secret.toUtf8(), salt, iterations);
    // An empty derived key, from an OpenSSL failure, never matches, even against an empty stored
    // hash.
    return !got.isEmpty() && constantTimeEqual(got, expected);
}

bool IsProtectedText(const QString& stored)
{
    return stored.startsWith(kProtPrefix);
}

QString ProtectText(const QString& clear, const QString& keyFile, QString* error)
{
    if (clear.isEmpty())
        return {};
    const QByteArray key = loadOrCreateKey(keyFile, true, error);
    if (key.isEmpty())
        return {};
    const QByteArray nonce = randomBytes(kNonceLen);
    const QByteArray plain = clear.toUtf8();
    // GCM adds no padding, so the cipher text is as long as the plain text; the extra 16 bytes are
    // only room.
    QByteArray cipher(plain.size() + 16, Qt::Uninitialized);
    QByteArray tag(kTagLen, Qt::Uninitialized);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok = ctx && !nonce.isEmpty()
        && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData())) == 1
        && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                             reinterpret_cast<const unsigned char*>(plain.constData()), static_cast<int>(plain.size())) == 1;
    // Each step runs only when the earlier ones succeeded; ok gathers the outcome so the context
    // is freed on every path.
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        if (error)
            *error = QStringLiteral("cannot protect the value");
        return {};
    }
    cipher.resize(total);
    // Example: 5 bytes of plain text give 12+5+16 = 33 bytes, which base64 turns into 44
    // characters after "enc1:".
    return kProtPrefix + QString::fromLatin1((nonce + cipher + tag).toBase64());
}

QString UnprotectText(const QString& stored, const QString& keyFile, bool* okOut)
{
    if (okOut)
        *okOut = true;
    if (!IsProtectedText(stored))
        return stored;
    auto fail = [&]() {
        if (okOut)
            *okOut = false;
        return QString();
    };
    const QByteArray key = loadOrCreateKey(keyFile, false, nullptr);
    const QByteArray blob = QByteArray::fromBase64(stored.mid(kProtPrefix.size()).toLatin1());
    if (key.isEmpty() || blob.size() < kNonceLen + kTagLen)
        return fail();
    const QByteArray nonce = blob.left(kNonceLen);
    // The blob is split as ProtectText wrote it: nonce first, tag last, cipher text between.
    const QByteArray tag = blob.right(kTagLen);
    const QByteArray cipher = blob.mid(kNonceLen, blob.size() - kNonceLen - kTagLen);
    QByteArray plain(cipher.size() + 16, Qt::Uninitialized);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0, total = 0;
    bool ok = ctx
        && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData())) == 1
        && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                             reinterpret_cast<const unsigned char*>(cipher.constData()), static_cast<int>(cipher.size())) == 1;
    total = len;
    // The expected tag must be set before the final step, which fails when the tag does not match,
    // so altered data or a wrong key returns failure.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen, const_cast<char*>(tag.constData())) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + total, &len) == 1;
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return fail();
    plain.resize(total);
    return QString::fromUtf8(plain);
}
