/*
 * Maps each add or edit dialog to the localization key of its title. The methods hold no state and
 * pass straight through loc() to locText, so a title kept by a caller does not change with the
 * language until it is asked for again.
 */
#include "app/constants/dialog_title.h"

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"app_constants"_s;
// The page defaults to "app_constants"; a title whose text lives elsewhere must name its page.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

QString DialogTitle::ACTIVITY_ADD() { return loc(u"add_new_activity"_s); }
QString DialogTitle::ACTIVITY_EDIT() { return loc(u"edit_activity"_s); }
QString DialogTitle::ACTIVITY_ADD_TEMPLATE() { return loc(u"add_new_activity_template"_s); }
QString DialogTitle::ACTIVITY_EDIT_TEMPLATE() { return loc(u"edit_activity_template"_s); }
QString DialogTitle::CALENDAR_ADD() { return loc(u"add_calendar"_s); }
QString DialogTitle::CALENDAR_EDIT() { return loc(u"edit_calendar"_s); }
QString DialogTitle::GOAL_ADD() { return loc(u"add_new_goal"_s); }
QString DialogTitle::GOAL_EDIT() { return loc(u"edit_goal"_s); }
// The mode rule titles are stored with their own page, so both name "page_mode_rule" explicitly.
QString DialogTitle::MODE_RULE_ADD() { return loc(u"add_mode_rule"_s, u"page_mode_rule"_s); }
QString DialogTitle::MODE_RULE_EDIT() { return loc(u"edit_mode_rule"_s, u"page_mode_rule"_s); }
// The key says "family" where the method says account; search the texts for "edit_family".
QString DialogTitle::ACCOUNT_EDIT() { return loc(u"edit_family"_s); }
QString DialogTitle::RELEASE_NOTES_ADD() { return loc(u"add_release_notes"_s); }
QString DialogTitle::RELEASE_NOTES_EDIT() { return loc(u"edit_release_notes"_s); }
QString DialogTitle::RELEASE_NOTIFICATION_ADD() { return loc(u"add_release_notification"_s); }
QString DialogTitle::RELEASE_NOTIFICATION_EDIT() { return loc(u"edit_release_notification"_s); }
