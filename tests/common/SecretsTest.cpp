/*
 * Tests the secret helpers: salted one-way hashing checked by VerifySecret, which also compares
 * values stored before hashing as plain text. It also covers reversible protection of text with a
 * key file, whose permissions must let only the owner read it.
 */
#include "common/Secrets.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(Secrets, HashAndVerify)
{
    const QString h = HashSecret("4830");
    EXPECT_TRUE(IsHashedSecret(h));
    EXPECT_FALSE(h.contains("4830"));
    EXPECT_NE(h, HashSecret("4830")); // salted
    EXPECT_TRUE(VerifySecret("4830", h));
    EXPECT_FALSE(VerifySecret("4831", h));
    EXPECT_TRUE(VerifySecret("legacy", "legacy")); // values stored before hashing
    EXPECT_FALSE(VerifySecret("legacy", "Legacy"));
    // A value with the hash prefix but a malformed body does not verify.
    EXPECT_FALSE(VerifySecret("x", "pbkdf2-sha256$bad"));
}

TEST(Secrets, ProtectedText)
{
    TempProgramDir dir;
    const QString key = dir.file("k.key");
    const QString p = ProtectText("pa ss中", key);
    EXPECT_TRUE(IsProtectedText(p));
    EXPECT_TRUE(QFileInfo(key).permissions() & QFileDevice::ReadOwner);
    EXPECT_FALSE(QFileInfo(key).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    bool ok = false;
    EXPECT_EQ(UnprotectText(p, key, &ok), QString("pa ss中"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(UnprotectText("clear", key, &ok), "clear");
    EXPECT_TRUE(ok);
    QString tampered = p;
    // Changing one character near the end makes UnprotectText return empty text with ok false,
    // instead of a wrong decoding.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_EQ(UnprotectText(tampered, key, &ok), "");
    EXPECT_FALSE(ok);
    // Empty input stays empty instead of being protected.
    EXPECT_EQ(ProtectText("", key), "");
}
