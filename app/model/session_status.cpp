/*
 * Looks up the two localised words on each call, so no text is kept here.
 */
#include "app/model/session_status.h"

#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

namespace SessionStatus {
QString LIVE() { return LocKey(u"session_status"_s, u"live"_s).text(); }
QString OFFLINE() { return LocKey(u"session_status"_s, u"offline"_s).text(); }
}  // namespace SessionStatus
