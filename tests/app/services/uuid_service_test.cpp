/*
 * Samples the shared UUID service many times and checks the form of each value and that no two are
 * alike.
 */
#include "app/services/uuid_service.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(UUIDServiceTest, IdentifiersAreRandomVersion4) {
    // The third group must start with 4, the version, and the fourth with 8, 9, a or b, the
    // variant.
    static const QRegularExpression form(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = UUIDService::instance().generateUUID();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100);
}

TEST(UUIDServiceTest, PasswordsDrawEveryCharacterOfTheAlphabet) {
    const QString alphabet = QString::fromUtf16(UUIDService::kPasswordAlphabet);
    QSet<QChar> used;
    QSet<QString> passwords;
    // At ten or more characters each, 500 passwords make at least 5,000 draws, about 80 for each
    // of the 62 characters, so an even draw practically never leaves one out.
    for (int i = 0; i < 500; ++i) {
        const auto password = UUIDService::instance().generatePassword();
        ASSERT_TRUE(password);
        ASSERT_EQ(password->size(), UUIDService::kPasswordLength);
        for (QChar c : *password) {
            ASSERT_TRUE(alphabet.contains(c));
            used.insert(c);
        }
        passwords.insert(*password);
    }
    // Far stronger than ten hexadecimal digits: all 62 characters occur, none repeats.
    EXPECT_EQ(used.size(), 62);
    EXPECT_EQ(passwords.size(), 500);
    EXPECT_GE(UUIDService::kPasswordLength, 10);
}

}  // namespace
