/*
 * Maps tooltips to their localized texts, each looked up anew in "app_constants" when its method
 * is called.
 */
#include "app/constants/tooltips.h"

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"app_constants"_s;
// No method here passes a page, so the default applies throughout.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

QString Tooltips::AVATAR_NAME() { return loc(u"avatar_name"_s); }
QString Tooltips::USER_TYPE() { return loc(u"user_type"_s); }
QString Tooltips::TRUST_LEVEL() { return loc(u"trust_level"_s); }
QString Tooltips::MINUTES_PER_TOKEN() { return loc(u"min_per_token"_s); }
// Token debt and money debt have separate texts, so a change to one usually needs the other
// checked.
QString Tooltips::MAXIMUM_TOKEN_DEBT_ALLOWED() { return loc(u"max_token_debt"_s); }
QString Tooltips::MAXIMUM_MONEY_DEBT_ALLOWED() { return loc(u"max_money_debt"_s); }
