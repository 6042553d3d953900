/*
 * Turns each accessor of the class into a text lookup. An accessor holds no text, only a key,
 * which it hands to a file-local helper; the helper adds the page the keys live on and asks
 * locText for the wording. Nothing is stored between calls, so a caller gets the text as it stands
 * at that moment.
 */
#include "app/utils/error_messages.h"

using namespace Qt::StringLiterals;

namespace {
// Built during static initialisation, so the accessors are for code that runs after it. A global
// elsewhere that called one while being constructed could run before this page name exists.
const QString kLocPage = u"app_constants"_s;
// Puts the page before the key, the order locText takes. No accessor here passes a page, so
// changing the default moves all of them to another page at once.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

QString ErrorMessages::REQUIRED() { return loc(u"error_message_required"_s); }
QString ErrorMessages::NAME() { return loc(u"error_message_name"_s); }
QString ErrorMessages::SURNAME() { return loc(u"error_message_surname"_s); }
QString ErrorMessages::NICK_NAME() { return loc(u"error_message_nick_name"_s); }
QString ErrorMessages::NICKNAME_MIN() { return loc(u"error_message_nickname_min"_s); }
QString ErrorMessages::MAX_LENGTH() { return loc(u"error_message_max_length"_s); }
QString ErrorMessages::EMAIL() { return loc(u"error_message_email"_s); }
QString ErrorMessages::EMAIL_EMPTY() { return loc(u"error_message_email_empty"_s); }
QString ErrorMessages::EMAIL_ALREADY_USE() { return loc(u"error_message_email_already_use"_s); }
QString ErrorMessages::PASSWORD() { return loc(u"error_message_password"_s); }
QString ErrorMessages::MIN_PASSWORD_LENGTH() { return loc(u"error_message_min_password_len"_s); }
QString ErrorMessages::PASSWORD_SMALL_AZ() { return loc(u"error_message_password_small_az"_s); }
QString ErrorMessages::PASSWORD_BIG_AZ() { return loc(u"error_message_password_big_az"_s); }
QString ErrorMessages::PASSWORD_09() { return loc(u"error_message_password_09"_s); }
// The key has "password" in the singular while the method has the plural. Keys are matched to the
// stored texts by spelling, so copy them and don't derive them from method names.
QString ErrorMessages::PASSWORDS_DOES_NOT_MATCH() { return loc(u"error_message_password_not_match"_s); }
QString ErrorMessages::PIN() { return loc(u"error_message_pin"_s); }
QString ErrorMessages::ADD_REWARD() { return loc(u"error_message_add_reward"_s); }
QString ErrorMessages::SELECT_REWARD() { return loc(u"error_message_select_reward"_s); }
QString ErrorMessages::NAME_FOR_REWARD() { return loc(u"error_message_name_reward"_s); }
QString ErrorMessages::TOKENS_INTO_ONE_GEM() { return loc(u"error_message_tokens_one_gem"_s); }
QString ErrorMessages::MIN_TOKENS_INTO_ONE_GEM() { return loc(u"error_message_min_tokens_one_gem"_s); }
QString ErrorMessages::MAX_TOKENS_INTO_ONE_GEM() { return loc(u"error_message_max_tokens_one_gem"_s); }
QString ErrorMessages::GEMS_INTO_ONE_MONEY() { return loc(u"error_message_gems_one_money"_s); }
QString ErrorMessages::MIN_GEMS_INTO_ONE_MONEY() { return loc(u"error_message_min_gems_one_money"_s); }
QString ErrorMessages::MAX_GEMS_INTO_ONE_MONEY() { return loc(u"error_message_max_gems_one_money"_s); }
QString ErrorMessages::FAMILY_STEPS_PER_TOKEN() { return loc(u"error_message_family_token"_s); }
QString ErrorMessages::MIN_FAMILY_STEPS_PER_TOKEN() { return loc(u"error_message_min_family_token"_s); }
QString ErrorMessages::MAX_FAMILY_STEPS_PER_TOKEN() { return loc(u"error_message_max_family_token"_s); }
QString ErrorMessages::AVATAR_CONFIG() { return loc(u"error_message_avatar_config"_s); }
// The key ends in "debit", not in "debt" as the method does; renaming one side does not require
// renaming the other.
QString ErrorMessages::AVATAR_CONFIG_DEBT() { return loc(u"error_message_avatar_config_debit"_s); }
QString ErrorMessages::TRUST_LEVEL() { return loc(u"error_message_trust_level"_s); }
QString ErrorMessages::COMPARE_TIME() { return loc(u"error_message_compare_time"_s); }
QString ErrorMessages::INTEGER() { return loc(u"error_message_integer"_s); }
QString ErrorMessages::INTEGER_ZERO_OR_GREATER() { return loc(u"error_message_integer_zero"_s); }
QString ErrorMessages::INVALID_VERSION_NUMBER() { return loc(u"error_message_invalid_version_number"_s); }
QString ErrorMessages::INVALID_URL() { return loc(u"error_message_invalid_url"_s); }
QString ErrorMessages::INVALID_KEYS() { return loc(u"error_message_invalid_keys"_s); }
QString ErrorMessages::NO_VERSIONS() { return loc(u"error_message_no_versions"_s); }
