/*
 * Turns one mode's allowance into the numbers, label and slot list that its row displays. The
 * functions keep no state and take the time as an argument, so the same input gives the same
 * figures. compute() joins the helpers: limit and used time give the time left, then the
 * availability type decides both where the label comes from and whether slots are listed.
 */
#include "app/ui/switch_profile/mode_row_figures.h"

#include "app/utils/enum_support.h"
#include "app/utils/loc_key.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"switch_mode"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// Gives the text for a mode that is blocked. The last three types yield no reason: compute()
// labels the two temporary ones from their window instead, and ALL_GOOD needs no label.
std::optional<QString> modeRowReason(ModeAvailabilityType availability) {
    switch (availability) {
    case ModeAvailabilityType::NOT_ENOUGHT_TOKENS: return loc(u"not_enought_tokens"_s);
    case ModeAvailabilityType::TODAY_TIME_EXCEEDED: return loc(u"out_of_avatar_time_new"_s);
    case ModeAvailabilityType::MODE_TIME_EXCEEDED: return loc(u"out_of_mode_time"_s);
    case ModeAvailabilityType::DISABLED_FOR_ALL: return loc(u"disabled_for_all"_s);
    case ModeAvailabilityType::DISABLED_FOR_USER: return loc(u"disabled_for_user"_s);
    case ModeAvailabilityType::NOT_ALLOWED_TODAY: return loc(u"not_allowed_today"_s);
    case ModeAvailabilityType::NOT_ALLOWED_NOW: return loc(u"not_allowed_now"_s);
    case ModeAvailabilityType::ALL_GOOD:
    case ModeAvailabilityType::TEMP_ALLOWED:
    case ModeAvailabilityType::TEMP_RESTRICTED: break;
    }
    return std::nullopt;
}
}  // namespace

bool ModeRowFigures::isShowingTimeSlotsAllowed(ModeAvailabilityType availability) {
    return availability == ModeAvailabilityType::ALL_GOOD || availability == ModeAvailabilityType::NOT_ALLOWED_TODAY ||
           availability == ModeAvailabilityType::NOT_ALLOWED_NOW;
}

// A multiplier of 0 skips the allowances altogether: 86400 seconds is 24 hours, so 3600 used
// seconds still leave 82800.
qint64 ModeRowFigures::dailyLimit(const Profile& mode, const QDateTime& now) {
    return mode.multiplier != 0 ? mode.allowances.get(now).limitSeconds : 86400;
}

qint64 ModeRowFigures::timeUsed(const std::vector<Session>& modeSessions) {
    qint64 used = 0;
    // Online and offline seconds both count, widened to 64 bits before they are added. Sessions of
    // 600+0 and 300+60 give 960; an empty list gives 0.
    for (const Session& session : modeSessions) used += qint64(session.secondsOnline) + qint64(session.secondsOffline);
    return used;
}

ModeDetailsFigures ModeRowFigures::compute(const ModeAllowance& allowance, const std::optional<QString>& currentModeId,
                                           const ModeAllowance::TimeLeft& timeLeft, const QDateTime& now) {
    const Profile& mode = allowance.profile();
    ModeDetailsFigures figures;
    figures.displayName = mode.displayName();
    figures.modeColor = mode.bgColor;
    figures.limit = dailyLimit(mode, now);
    figures.used = timeUsed(allowance.getModeSessions());
    // Overuse shows as zero: a limit of 3600 with 4000 used gives 0, not -400.
    figures.modeLeft = std::max<qint64>(0, figures.limit - figures.used);
    // The tighter bound wins: 1800 seconds left to the member and 2400 in the mode give 1800.
    figures.left = std::min<qint64>(timeLeft.first, figures.modeLeft);
    // Both ids must be present, so a mode without an id never matches a missing current mode.
    figures.isCurrentModeRow = currentModeId && mode.id && *currentModeId == *mode.id;

    const ModeAvailabilityType availability = allowance.getModeAvailabilityType(timeLeft, now);
    figures.availabilityName = enumToString(availability);
    figures.available = availability == ModeAvailabilityType::ALL_GOOD;
    const std::vector<ModeAllowance::Window> windows = allowance.getListOfTimeSlots(now);
    if (availability == ModeAvailabilityType::TEMP_ALLOWED || availability == ModeAvailabilityType::TEMP_RESTRICTED) {
        // The first window supplies the label here. Without a window or a text the label is an
        // empty string rather than absent.
        figures.label = windows.empty() ? QString() : windows.front().first.value_or(QString());
        figures.labelGranted = availability == ModeAvailabilityType::TEMP_ALLOWED;
    } else {
        figures.label = modeRowReason(availability);
    }
    figures.showSlots = isShowingTimeSlotsAllowed(availability);
    if (!figures.showSlots) return figures;

    // Whole seconds since midnight with the fraction cut off: 08:00:30.900 gives 28830.
    const qint64 secondOfDay = now.time().msecsSinceStartOfDay() / 1000;
    const auto day = platform::Timestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch());
    for (const ModeAllowance::Window& window : windows) {
        const TimeSlotType kind = window.second;
        const TimeSlot& slot = window.third;
        ModeDetailsFigures::Slot shown;
        // Windows of a kind other than these three are skipped and add no slot.
        if (kind == TimeSlotType::PREV)
            shown.kind = ModeDetailsFigures::SlotKind::prev;
        else if (kind == TimeSlotType::CURRENT)
            shown.kind = ModeDetailsFigures::SlotKind::current;
        else if (kind == TimeSlotType::FUTURE)
            shown.kind = ModeDetailsFigures::SlotKind::future;
        else
            continue;
        shown.text = slot.toFriendlyString(day);
        shown.tillStart = slot.remainTimeTillStartInSeconds(secondOfDay);
        shown.tillEnd = slot.remainTimeTillEndInSeconds(secondOfDay);
        figures.slots.push_back(std::move(shown));
    }
    return figures;
}
