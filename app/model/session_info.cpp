/*
 * Reads, writes and copies the session multipliers through one field table, so a new field needs a
 * row there, and toString needs it added by hand.
 */
#include "app/model/session_info.h"

#include "app/model/record_table.h"

using namespace Qt::StringLiterals;
using namespace RecordFields;
using platform::Value;
using platform::ValueMap;

namespace session_info {

namespace {

// Any stored value, by its text form.
std::optional<QString> noteText(const ValueMap& map, QStringView key) {
    // A note that is not text is converted rather than refused; an absent one stays empty.
    const Value* note = present(map, key);
    return note ? std::optional(note->toString()) : std::nullopt;
}

constexpr auto kSessionInfoFields = std::to_array({
    RECORD_FIELD(SessionInfo, profileMplr, read::lenientDouble<1.0>),
    RECORD_FIELD(SessionInfo, concurrencyMplr, read::lenientDouble<1.0>),
    RECORD_FIELD(SessionInfo, illegalTimeMplr, read::lenientDouble<1.0>),
    RECORD_FIELD(SessionInfo, note, noteText),
});

}  // namespace

SessionInfo SessionInfo::fromJson(const ValueMap& map) { return readRecord(map, kSessionInfoFields); }

ValueMap SessionInfo::toMap() const { return writeFields(*this, kSessionInfoFields); }

// An empty entry means unchanged, so a note can be replaced but not cleared.
SessionInfo SessionInfo::copyWith(const Changes& changes) const { return copyFields(*this, changes, kSessionInfoFields); }

QString SessionInfo::toString() const {
    return u"SessionInfo{profileMplr: "_s + platform::doubleToString(profileMplr) + u", concurrencyMplr: "_s +
           platform::doubleToString(concurrencyMplr) + u", illegalTimeMplr: "_s +
           platform::doubleToString(illegalTimeMplr) + u", note: "_s + note.value_or(u"null"_s) + u"}"_s;
}

}  // namespace session_info
