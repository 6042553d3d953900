#include "app/model/session_info.h"

#include "app/utils/parsing_utils.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace session_info {

SessionInfo SessionInfo::fromJson(const ValueMap& map) {
    SessionInfo info;
    info.profileMplr = ParsingUtils::parseDouble(map, u"profileMplr"_s, 1);
    info.concurrencyMplr = ParsingUtils::parseDouble(map, u"concurrencyMplr"_s, 1);
    info.illegalTimeMplr = ParsingUtils::parseDouble(map, u"illegalTimeMplr"_s, 1);
    if (const Value* note = map.find(u"note"); note && !note->isNull())
        info.note = note->toString();
    return info;
}

ValueMap SessionInfo::toMap() const {
    return ValueMap{
        {u"profileMplr"_s, profileMplr},
        {u"concurrencyMplr"_s, concurrencyMplr},
        {u"illegalTimeMplr"_s, illegalTimeMplr},
        {u"note"_s, note ? Value(*note) : Value()},
    };
}

SessionInfo SessionInfo::copyWith(const Changes& changes) const {
    SessionInfo copy = *this;
    if (changes.profileMplr) copy.profileMplr = *changes.profileMplr;
    if (changes.concurrencyMplr) copy.concurrencyMplr = *changes.concurrencyMplr;
    if (changes.illegalTimeMplr) copy.illegalTimeMplr = *changes.illegalTimeMplr;
    if (changes.note) copy.note = changes.note;
    return copy;
}

QString SessionInfo::toString() const {
    return u"SessionInfo{profileMplr: "_s + platform::doubleToString(profileMplr) + u", concurrencyMplr: "_s +
           platform::doubleToString(concurrencyMplr) + u", illegalTimeMplr: "_s +
           platform::doubleToString(illegalTimeMplr) + u", note: "_s + note.value_or(u"null"_s) + u"}"_s;
}

}  // namespace session_info
