/*
 * Sends categories through the awaited write of the real service as a signed-in family and checks
 * which changes are accepted. The single test makes a category with a text key, writes it again
 * with the same key and then tries another key. Its steps depend on each other, since the later
 * writes use the id that the first one returned.
 */
#include "app/services/app_category_service.h"
#include "tests/support/family_commands_test.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// Leaves the id and the text key unset, so the test decides both.
AppCategory awaitedWriteGames() {
    AppCategory category;
    category.name = u"Games"_s;
    category.macOSApps = {AppIdentifier{u"Chess"_s, u"Chess"_s, std::nullopt}};
    return category;
}

// The awaited write as a manager of the family: its text key may be given when the
// category is made, and only staff change it afterwards.
class AppCategoryAwaitedWrite : public testing_support::FamilyCommandsTest {
protected:
    // The fixture starts at a fixed moment, noon UTC on 1 March 2024, so the result doesn't depend
    // on the day of the run.
    AppCategoryAwaitedWrite() : FamilyCommandsTest(QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc())) {}
    AppCategoryService& categories() { return container().appCategoryService(); }
};

TEST_F(AppCategoryAwaitedWrite, AParentMakesACategoryWithAKeyButCannotChangeTheKeyLater) {
    signInFamily();
    AppCategory category = awaitedWriteGames();
    category.id = QString();
    category.localizedName = u"page_app_categories::games"_s;
    // With an empty id the write makes a category and answers with its new id.
    const auto made = run(categories().updateAwaited(category));
    ASSERT_TRUE(made) << made.error().message.toStdString();
    EXPECT_FALSE(made->isEmpty());

    // Carrying the id over turns the next writes into changes of the same category instead of
    // making further ones.
    category.id = *made;
    category.name = u"Games"_s;
    // The key is sent along unchanged, which must not count as changing it.
    const auto renamed = run(categories().updateAwaited(category));
    EXPECT_TRUE(renamed) << renamed.error().message.toStdString();

    category.localizedName = u"page_app_categories::other"_s;
    const auto rekeyed = run(categories().updateAwaited(category));
    ASSERT_FALSE(rekeyed);
    EXPECT_EQ(rekeyed.error().code, u"permission-denied"_s);
}

}  // namespace
