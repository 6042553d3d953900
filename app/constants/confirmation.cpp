/*
 * Builds the texts of delete confirmations from two localized templates, one for titles and one
 * for messages. A named method looks up the word for its kind of record and passes it to item() of
 * its class, which puts it into the template; messages lower the word first. A few methods skip
 * the template and return a complete text of their own. No text is kept between calls.
 */
#include "app/constants/confirmation.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"app_constants"_s;
// Takes the key first and the page second, the reverse of locText. Both are strings, so a swapped
// pair still compiles. Without a page the key is sought in "app_constants".
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
// Lowers the whole text, not just its first letter: "Time Slot" becomes "time slot".
// QString::toLower does not depend on the system's locale.
QString lower(const QString& text) { return text.toLower(); }
}  // namespace

// Expects a name that is already localized; only the template is looked up here.
QString ConfirmationTitle::item(const QString& name) { return StringExtensions::inject(loc(u"delete_confirmation_title"_s), name); }

QString ConfirmationTitle::ACTIVITY() { return item(loc(u"page_title"_s, u"mobile_preview_activity"_s)); }
QString ConfirmationTitle::ACTIVITY_TEMPLATE() { return item(loc(u"activity_template"_s, u"global"_s)); }
// Skips item(): the text is returned as looked up, with no name put in.
QString ConfirmationTitle::ACTIVITY_TEMPLATE_MULTI() { return loc(u"activity_template_multi_title"_s); }
QString ConfirmationTitle::BONUS() { return item(loc(u"bonus"_s, u"global"_s)); }
QString ConfirmationTitle::REWARD() { return item(loc(u"reward"_s, u"global"_s)); }
QString ConfirmationTitle::TIME_SLOT() { return item(loc(u"time_slot"_s, u"global"_s)); }
QString ConfirmationTitle::CALENDAR() { return item(loc(u"calendar"_s, u"global"_s)); }
QString ConfirmationTitle::GOAL() { return item(loc(u"goal"_s, u"global"_s)); }
QString ConfirmationTitle::MODE_RULE() { return item(loc(u"mode_rule"_s, u"global"_s)); }
QString ConfirmationTitle::SURVEY() { return item(loc(u"survey"_s, u"global"_s)); }
QString ConfirmationTitle::IMAGE() { return item(loc(u"image"_s, u"global"_s)); }
QString ConfirmationTitle::RELEASE_NOTE() { return item(loc(u"release_notes"_s, u"page_super_admin"_s)); }
QString ConfirmationTitle::RELEASE_NOTIFICATION() { return item(loc(u"release_notifications"_s, u"page_super_admin"_s)); }

QString ConfirmationMessage::item(const QString& name) { return StringExtensions::inject(loc(u"delete_confirmation_msg"_s), name); }

QString ConfirmationMessage::ACTIVITY() { return item(lower(loc(u"page_title"_s, u"mobile_preview_activity"_s))); }
QString ConfirmationMessage::ACTIVITY_TEMPLATE() { return item(lower(loc(u"activity_template"_s, u"global"_s))); }
QString ConfirmationMessage::ACTIVITY_TEMPLATE_MULTI() { return loc(u"activity_template_multi_message"_s); }
// Skips item(), unlike the title for a reward: the whole message is its own text in "global", so a
// change to "delete_confirmation_msg" does not reach it.
QString ConfirmationMessage::REWARD() { return loc(u"confirm_will_no_longer_appear"_s, u"global"_s); }
QString ConfirmationMessage::TIME_SLOT() { return item(lower(loc(u"time_slot"_s, u"global"_s))); }
QString ConfirmationMessage::CALENDAR() { return item(lower(loc(u"calendar"_s, u"global"_s))); }
QString ConfirmationMessage::GOAL() { return item(lower(loc(u"goal"_s, u"global"_s))); }
QString ConfirmationMessage::MODE_RULE() { return item(lower(loc(u"mode_rule"_s, u"global"_s))); }
QString ConfirmationMessage::SURVEY() { return item(lower(loc(u"survey"_s, u"global"_s))); }
QString ConfirmationMessage::IMAGE() { return item(lower(loc(u"image"_s, u"global"_s))); }
QString ConfirmationMessage::RELEASE_NOTE() { return item(lower(loc(u"release_notes"_s, u"page_super_admin"_s))); }
QString ConfirmationMessage::RELEASE_NOTIFICATION() { return item(lower(loc(u"release_notifications"_s, u"page_super_admin"_s))); }
