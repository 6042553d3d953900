/*
 * Maps form fields to their localized labels. Labels come from "app_constants" unless a method
 * names another page, such as "global" for words kept there. The text is returned as looked up,
 * except for the month, which is capitalized on the way out.
 */
#include "app/constants/field_placeholder.h"

#include "app/extensions/string_extensions.h"

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"app_constants"_s;
// locText wants the page before the key; this helper turns the order round so that the page can be
// left out.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

QString FieldPlaceholder::NAME() { return loc(u"name"_s); }
QString FieldPlaceholder::SURNAME() { return loc(u"surname_group_name"_s); }
QString FieldPlaceholder::TITLE_OPTIONAL() { return loc(u"title_optional"_s); }
QString FieldPlaceholder::RECURRENCE() { return loc(u"recurrence"_s, u"global"_s); }
// The word is borrowed from the date texts, so it is capitalized here for use as a label, leaving
// the shared entry as it is.
QString FieldPlaceholder::MONTH() { return StringExtensions::toCapitalize(loc(u"month"_s, u"data_time_extensions"_s)); }
QString FieldPlaceholder::WARNING() { return loc(u"warning"_s, u"global"_s); }
QString FieldPlaceholder::MULTIPLIER() { return loc(u"multiplier"_s); }
QString FieldPlaceholder::UN_ALLOWED_MULTIPLIER() { return loc(u"unallowed_multiplier"_s); }
QString FieldPlaceholder::ALLOW_CONCURRENCY() { return loc(u"allow_concurrency"_s, u"modes_dialog"_s); }
// The key carries "all_modes", which the method's name does not show.
QString FieldPlaceholder::MAX_ALLOWED_TIME() { return loc(u"max_allowed_time_all_modes"_s); }
// Reads "user_free_time", although the method speaks of base time.
QString FieldPlaceholder::USER_BASE_TIME() { return loc(u"user_free_time"_s); }
QString FieldPlaceholder::VALIDATION() { return loc(u"validation"_s); }
QString FieldPlaceholder::VERSION() { return loc(u"version"_s, u"page_super_admin"_s); }
QString FieldPlaceholder::BUILD_NUMBER() { return loc(u"build_number"_s, u"global"_s); }
QString FieldPlaceholder::BUILD_URL() { return loc(u"build_url"_s, u"global"_s); }
QString FieldPlaceholder::RELEASE_NOTE_PREAMBLE() { return loc(u"release_note_preamble"_s); }
QString FieldPlaceholder::RELEASE_NOTE_ITEMS() { return loc(u"release_note_items"_s); }
QString FieldPlaceholder::RELEASE_NOTE_POSTSCRIPT() { return loc(u"release_note_postscript"_s); }
