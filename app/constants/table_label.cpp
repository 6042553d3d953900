/*
 * Maps table columns to their localized headings. Most headings are words kept in "global", a few
 * are borrowed from the page they belong to, and the release columns at the end use the default
 * page "app_constants". Each method is a single lookup through loc() with no state, so adding a
 * column takes a declaration, a method here and a text under the same page and key.
 */
#include "app/constants/table_label.h"

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"app_constants"_s;
// The default page is not the one most headings use, so leaving out "global" in a new method would
// look for the key in "app_constants".
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

QString TableLabel::STATUS() { return loc(u"status"_s, u"global"_s); }
QString TableLabel::USER() { return loc(u"user"_s, u"global"_s); }
QString TableLabel::TYPE() { return loc(u"type"_s, u"global"_s); }
QString TableLabel::DEVICE() { return loc(u"device"_s, u"global"_s); }
QString TableLabel::ACTION() { return loc(u"action"_s, u"global"_s); }
QString TableLabel::MODE() { return loc(u"mode"_s, u"global"_s); }
QString TableLabel::CREATED() { return loc(u"created"_s, u"global"_s); }
QString TableLabel::TIME_USED() { return loc(u"time_used"_s, u"global"_s); }
QString TableLabel::COUNT_OF_SESSIONS() { return loc(u"count_of_sessions"_s, u"global"_s); }
QString TableLabel::DATE() { return loc(u"date"_s, u"global"_s); }
QString TableLabel::SPENT() { return loc(u"spent"_s, u"global"_s); }
QString TableLabel::EARNED() { return loc(u"earned"_s, u"global"_s); }
// START and START_DATE have separate keys, as do END and END_DATE, so each pair can be worded
// differently.
QString TableLabel::START() { return loc(u"start"_s, u"global"_s); }
QString TableLabel::DESCRIPTION() { return loc(u"description"_s, u"global"_s); }
QString TableLabel::POCKET_MONEY() { return loc(u"pocket_money"_s, u"global"_s); }
QString TableLabel::GEMS() { return loc(u"gems"_s, u"global"_s); }
QString TableLabel::TOKENS() { return loc(u"tokens"_s, u"global"_s); }
QString TableLabel::WHEN() { return loc(u"when"_s, u"global"_s); }
QString TableLabel::END_DATE() { return loc(u"end_date"_s, u"global"_s); }
QString TableLabel::START_DATE() { return loc(u"start_date"_s, u"global"_s); }
QString TableLabel::RESULT() { return loc(u"result"_s, u"global"_s); }
QString TableLabel::MULTIPLIERS() { return loc(u"multipliers"_s, u"global"_s); }
QString TableLabel::DISCOUNT() { return loc(u"discount"_s, u"global"_s); }
// Differs from TOKENS, which reads "tokens", and from TOKEN_TIME below; the three texts are
// translated independently.
QString TableLabel::TOKEN_USED() { return loc(u"token_used"_s, u"global"_s); }
QString TableLabel::TOKEN_TIME() { return loc(u"token_time"_s, u"global"_s); }
QString TableLabel::COUNTED() { return loc(u"counted"_s, u"global"_s); }
QString TableLabel::DURATION() { return loc(u"duration"_s, u"global"_s); }
QString TableLabel::END() { return loc(u"end"_s, u"global"_s); }
QString TableLabel::FREE() { return loc(u"free"_s, u"global"_s); }
// Reads "name" in "global", while FieldPlaceholder::NAME reads the same key in "app_constants";
// changing one text leaves the other alone.
QString TableLabel::NAME() { return loc(u"name"_s, u"global"_s); }
QString TableLabel::ENABLE() { return loc(u"enable"_s, u"global"_s); }
QString TableLabel::SCHEDULES() { return loc(u"schedules"_s, u"global"_s); }
QString TableLabel::AVATARS() { return loc(u"avatars"_s, u"global"_s); }
QString TableLabel::NOTE() { return loc(u"note"_s, u"global"_s); }
QString TableLabel::ACCOUNTS() { return loc(u"accounts"_s, u"global"_s); }
QString TableLabel::PIN_DEFINED() { return loc(u"pin_defined"_s, u"global"_s); }
QString TableLabel::EMAIL_VERIFIED() { return loc(u"email_verified"_s, u"global"_s); }
// From here to RELEASE_GROUPS most headings reuse texts of particular pages, so rewording such a
// text for its page changes the column heading too.
QString TableLabel::DEVICES() { return loc(u"devices"_s, u"page_devices"_s); }
QString TableLabel::MODES() { return loc(u"modes"_s, u"page_device_view"_s); }
// The key is "time_allowance", not the method's name, and it is separate from the "free" that FREE
// reads.
QString TableLabel::FREE_TIME() { return loc(u"time_allowance"_s, u"global"_s); }
// Shares the text of an e-mail field, hence the key "email_field_name".
QString TableLabel::EMAIL() { return loc(u"email_field_name"_s, u"page_group_view"_s); }
QString TableLabel::RELEASE_GROUPS() { return loc(u"release_groups"_s, u"page_settings"_s); }
// This heading and those below pass no page and are therefore sought in "app_constants".
QString TableLabel::FORCE_UPDATE() { return loc(u"force_update"_s); }
QString TableLabel::VERSION_AND_BUILD() { return loc(u"version_build"_s); }
QString TableLabel::PLATFORM_NAME() { return loc(u"platform"_s); }
// Reads "release_preamble", a different entry from the "release_note_preamble" that labels the
// form field.
QString TableLabel::PREAMBLE() { return loc(u"release_preamble"_s); }
