/*
 * Checks that the App's text constants are looked up afresh on every call: the selected language
 * wins, then the default table, and a text found in neither shows as "page::key". The tests fill
 * the shared tables through put(), and TearDown empties them. The last test also pins down the
 * popup height calculation.
 */
#include "app/constants/app_constants.h"
#include "app/constants/confirmation.h"
#include "app/constants/field_placeholder.h"
#include "app/constants/table_label.h"
#include "app/utils/error_messages.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class TextConstants : public testing::Test {
protected:
    // The tables are static, so a text left behind would replace the "page::key" that another test
    // expects.
    void TearDown() override {
        LocalisationTables::defaultLocalisations().clear();
        LocalisationTables::selectedLocalisations().clear();
    }
    static void put(LocalisationTables::Table& t, const QString& page, const QString& key, const QString& value) {
        LocalisationNew text{page, key, value, LangEnum::EN, std::nullopt};
        t.insert(text.mapKey(), text);
    }
};

TEST_F(TextConstants, ConfirmationsFillTheNameAndLowerItForMessages) {
    auto& en = LocalisationTables::defaultLocalisations();
    put(en, u"global"_s, u"goal"_s, u"Goal"_s);
    // Title and message get the same pattern on purpose: the differing results, "Delete Goal?" and
    // "Delete goal?", then come from the constants and not from the texts.
    put(en, u"app_constants"_s, u"delete_confirmation_title"_s, u"Delete {}?"_s);
    put(en, u"app_constants"_s, u"delete_confirmation_msg"_s, u"Delete {}?"_s);
    EXPECT_EQ(ConfirmationTitle::GOAL(), u"Delete Goal?"_s);
    EXPECT_EQ(ConfirmationMessage::GOAL(), u"Delete goal?"_s);
}

TEST_F(TextConstants, NamedTextsFollowTheSelectedLanguageWithoutCaching) {
    EXPECT_EQ(TableLabel::TIME_USED(), u"global::time_used"_s);
    EXPECT_EQ(TableLabel::FREE_TIME(), u"global::time_allowance"_s);
    EXPECT_EQ(ErrorMessages::AVATAR_CONFIG_DEBT(), u"app_constants::error_message_avatar_config_debit"_s);
    put(LocalisationTables::defaultLocalisations(), u"global"_s, u"time_used"_s, u"Time used"_s);
    EXPECT_EQ(TableLabel::TIME_USED(), u"Time used"_s);
    put(LocalisationTables::selectedLocalisations(), u"global"_s, u"time_used"_s, u"Temps utilisé"_s);
    EXPECT_EQ(TableLabel::TIME_USED(), u"Temps utilisé"_s);
}

TEST_F(TextConstants, MonthPlaceholderWeekdaysAndPopupHeight) {
    put(LocalisationTables::defaultLocalisations(), u"data_time_extensions"_s, u"month"_s, u"month"_s);
    // The stored text is "month"; the placeholder raises its first letter.
    EXPECT_EQ(FieldPlaceholder::MONTH(), u"Month"_s);
    const QStringList days = AppConstants::DAYS_FULL_MODES();
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days.first(), u"app_constants::monday"_s);
    EXPECT_EQ(days.last(), u"app_constants::sunday"_s);
    // A height of 1000 gives 570 by default and 700 with false, so the default takes off 130 more.
    EXPECT_DOUBLE_EQ(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(1000.0), 570.0);
    EXPECT_DOUBLE_EQ(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(1000.0, false), 700.0);
}

}  // namespace
