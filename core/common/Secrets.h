#pragma once
#include <QString>

// Salted slow hash of a secret: "pbkdf2-sha256$<iterations>$<salt>$<hash>" (base64).
QString HashSecret(const QString& secret);
// True when secret matches stored: a hash made by HashSecret, or, for values
// written before hashing, the clear text itself. Compares in constant time.
bool VerifySecret(const QString& secret, const QString& stored);
bool IsHashedSecret(const QString& stored);

// Protected form of a stored password: "enc1:" and base64 of nonce, cipher
// text and tag (AES-256-GCM) under the key in keyFile, which is created with
// owner-only permissions when missing. An empty text stays empty.
QString ProtectText(const QString& clear, const QString& keyFile, QString* error = nullptr);
// A value without the "enc1:" prefix is taken as clear text (older files).
// *ok is false when a protected value cannot be opened.
QString UnprotectText(const QString& stored, const QString& keyFile, bool* ok = nullptr);
bool IsProtectedText(const QString& stored);
