#include "app/model/session_status.h"

#include "app/utils/loc_key.h"

using namespace Qt::StringLiterals;

QString sessionStatusEnumName(SessionStatusEnum value) {
    switch (value) {
    case SessionStatusEnum::LIVE: return u"LIVE"_s;
    case SessionStatusEnum::LIVE_ILLEGAL: return u"LIVE_ILLEGAL"_s;
    case SessionStatusEnum::LIVE_OFFLINE: return u"LIVE_OFFLINE"_s;
    case SessionStatusEnum::FINISHED_NORMAL: return u"FINISHED_NORMAL"_s;
    case SessionStatusEnum::FINISHED_ILLEGAL: return u"FINISHED_ILLEGAL"_s;
    }
    return {};
}

QString toString(SessionStatusEnum value) { return u"SessionStatusEnum."_s + sessionStatusEnumName(value); }

namespace SessionStatus {
QString LIVE() { return LocKey(u"session_status"_s, u"live"_s).text(); }
QString OFFLINE() { return LocKey(u"session_status"_s, u"offline"_s).text(); }
}  // namespace SessionStatus
