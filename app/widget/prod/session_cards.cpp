/*
 * Turns sessions into day groups with totals, then into list rows that a delegate paints.
 * groupByDay() sorts and splits the sessions, listGroupsOf() runs each one through cardOf(), and
 * the resulting SessionCardData travels to Delegate::paint() inside a QVariant. Status, colours
 * and times are settled in cardOf() for the given moment, so a live card only moves on when the
 * groups are built again.
 */
#include "app/widget/prod/session_cards.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/table/grouped_list_view.h"
#include "app/widget/theme/kit_colors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// Cut towards zero: 59.9 counts as 59 seconds.
qint64 SessionCards::tokenSeconds(const Session& session) { return qint64(std::trunc(session.secondsOnPoints)); }

qint64 SessionCards::freeSeconds(const Session& session) {
    // The sum is cut once and the whole token seconds are taken off, so both parts add up to the
    // shown total. 100.6 offline and 50.6 online make 151; with 60.7 on points that is 60 token
    // and 91 free seconds.
    return qint64(std::trunc(session.secondsOffline + session.secondsOnline)) - tokenSeconds(session);
}

std::vector<SessionCards::DayGroup> SessionCards::groupByDay(std::vector<Session> sessions,
                                                             const QDateTime& reference) {
    // The swapped comparison puts the newest first; sessions created at the same moment keep their
    // given order.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const Session& a, const Session& b) { return b.createdAt < a.createdAt; });
    std::vector<DayGroup> groups;
    // Holds positions instead of pointers, because the groups move in memory when the vector
    // grows.
    QHash<QString, std::size_t> indexOfLabel;
    // Sessions of one calendar day share a label: the zone is consulted once per day, not
    // once per session.
    std::optional<platform::Timestamp> dayStart;
    std::optional<platform::Timestamp> nextDayStart;
    QString lastLabel;
    for (Session& session : sessions) {
        // The cached day runs from its midnight up to, but not including, the next one. Both
        // bounds are set together, so testing the first for a value covers the second.
        if (!dayStart || session.createdAt < *dayStart || !(session.createdAt < *nextDayStart)) {
            const QDateTime created = TimestampExtensions::toDateTime(session.createdAt);
            dayStart = platform::Timestamp::fromDateTime(QDateTime(created.date(), QTime(0, 0), created.timeZone()));
            // Adds a calendar day rather than 24 hours, since a day with a clock change is shorter
            // or longer.
            nextDayStart = platform::Timestamp::fromDateTime(
                QDateTime(created.date().addDays(1), QTime(0, 0), created.timeZone()));
            lastLabel = TZDateTimeExtensions::toDayOfTheWeekPlusFriendlyDate(created, reference);
        }
        // Groups are keyed by the label's text, so days whose labels come out equal share one
        // group.
        auto found = indexOfLabel.constFind(lastLabel);
        std::size_t at = 0;
        if (found == indexOfLabel.constEnd()) {
            at = groups.size();
            indexOfLabel.insert(lastLabel, at);
            groups.push_back({.label = lastLabel});
        } else {
            at = *found;
        }
        // Taken only after the push_back above, which could have left an earlier reference
        // dangling.
        DayGroup& group = groups[at];
        group.tokenSeconds += tokenSeconds(session);
        group.freeSeconds += freeSeconds(session);
        // Moved last, because the two sums above still read the session.
        group.sessions.push_back(std::move(session));
    }
    return groups;
}

SessionCardData SessionCards::cardOf(const Session& session, const platform::Timestamp& now,
                                     const QHash<QString, Profile>& modesById,
                                     const QHash<QString, Device>& devicesById) {
    SessionCardData card;
    card.sessionId = session.id;
    // An id with no entry in its map is no error: the mode falls back to question marks and a
    // default colour, the device part to nothing.
    const auto mode = modesById.constFind(session.profileId);
    const bool hasMode = mode != modesById.constEnd();
    card.modeColour = hasMode ? mode->bgColor : KitColors::kModeDefault;
    const auto device = devicesById.constFind(session.deviceId);
    const QString devicePart = device != devicesById.constEnd()
                                   ? StringExtensions::inject(locText(u"global"_s, u"on_device"_s), device->name)
                                   : QString();
    card.modeText = (hasMode ? mode->displayName() : u"?????"_s) + u' ' + devicePart;
    card.status = session.getSessionStatusAt(now);
    card.illegally = session.illegally;
    const QString start = TZDateTimeExtensions::toFriendlyTime(TimestampExtensions::toDateTime(session.createdAt));
    QString end;
    // A finished session ends at its last update; a running one has no end yet and shows a status
    // word in that place.
    switch (card.status) {
    case SessionStatusEnum::FINISHED_NORMAL:
    case SessionStatusEnum::FINISHED_ILLEGAL:
        end = TZDateTimeExtensions::toFriendlyTime(TimestampExtensions::toDateTime(session.updatedAt));
        break;
    case SessionStatusEnum::LIVE:
    case SessionStatusEnum::LIVE_ILLEGAL: end = SessionStatus::LIVE(); break;
    case SessionStatusEnum::LIVE_OFFLINE: end = SessionStatus::OFFLINE(); break;
    }
    card.timeLine = start + u" - "_s + end;
    switch (card.status) {
    case SessionStatusEnum::FINISHED_NORMAL: card.timeColour = KitColors::kText; break;
    case SessionStatusEnum::FINISHED_ILLEGAL:
    case SessionStatusEnum::LIVE_ILLEGAL: card.timeColour = KitColors::kSessionIllegal; break;
    case SessionStatusEnum::LIVE: card.timeColour = KitColors::kSessionLive; break;
    case SessionStatusEnum::LIVE_OFFLINE: card.timeColour = KitColors::kSessionOffline; break;
    }
    card.free = session.isFreeSession();
    card.tokenTime = IntExtensions::formatSecondsToHm(SessionCards::tokenSeconds(session));
    card.freeTime = IntExtensions::formatSecondsToHm(SessionCards::freeSeconds(session));
    // paint() draws this text for free sessions only. For the others it draws the two times
    // separately with coloured dots, and this holds the same numbers as plain text.
    if (card.free)
        card.figures = session.illegally ? u"\u2014"_s : locText(u"child_style_sessions"_s, u"free_session_label"_s);
    else
        card.figures = card.tokenTime + u" / "_s + card.freeTime;
    // A note of nothing but blanks counts as none; any other is kept untrimmed.
    if (session.info.note && !session.info.note->trimmed().isEmpty()) card.note = *session.info.note;
    return card;
}

void SessionCards::Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const auto card = index.data(GroupedListView::ItemRole).value<SessionCardData>();
    // The view uses one painter for many items, so the pen, brush and font set here must not leak
    // into the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The gaps between cards belong to the item itself: 8 pixels above and below put neighbours 16
    // apart. The badge rises 6 pixels above the box and so stays within its own item.
    const QRect box = option.rect.adjusted(24, 8, -24, -8);
    painter->setPen(Qt::NoPen);
    painter->setBrush(KitColors::withAlpha(card.modeColour, 0.08));
    painter->drawRoundedRect(box, 8, 8);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(KitColors::kPrimary, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box, 8, 8);
    }
    const QRect inner = box.adjusted(12, 6, -12, -6);
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(card.modeColour);
    // Height of one text row, measured with the bold font and reused for the second row so that
    // both are equal.
    const int line = QFontMetrics(font).height() + 4;
    // The 90 pixels kept free on the right leave room for the badge or the status dot.
    painter->drawText(QRect(inner.left(), inner.top(), inner.width() - 90, line), Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(card.modeText, Qt::ElideRight, inner.width() - 90));
    if (card.illegally) {
        // The "limited" badge over the card's top-right corner.
        const QString text = locText(u"global"_s, u"limited"_s);
        const int width = QFontMetrics(font).horizontalAdvance(text) + 16;
        const QRect badge(box.right() - width, box.top() - 6, width, 20);
        painter->setPen(Qt::NoPen);
        painter->setBrush(KitColors::kSessionIllegal);
        painter->drawRoundedRect(badge, 10, 10);
        painter->setPen(KitColors::kOnColour);
        painter->drawText(badge, Qt::AlignCenter, text);
    } else if (card.status != SessionStatusEnum::FINISHED_NORMAL) {
        // Reached only without the badge and for a session that did not finish normally. The dot
        // is centred on the first row: with a line of 20 it starts 20 / 2 - 5 = 5 pixels below the
        // top.
        const QColor dot = card.status == SessionStatusEnum::LIVE           ? KitColors::kSessionLive
                           : card.status == SessionStatusEnum::LIVE_OFFLINE ? KitColors::kSessionOffline
                                                                            : KitColors::kSessionIllegal;
        painter->setPen(Qt::NoPen);
        painter->setBrush(dot);
        painter->drawEllipse(QRect(inner.right() - 10, inner.top() + line / 2 - 5, 10, 10));
    }
    font.setBold(false);
    painter->setFont(font);
    const QRect second(inner.left(), inner.top() + line, inner.width(), line);
    painter->setPen(card.timeColour);
    painter->drawText(second, Qt::AlignVCenter | Qt::AlignLeft, card.timeLine);
    painter->setPen(KitColors::kText);
    if (card.free) {
        painter->drawText(second, Qt::AlignVCenter | Qt::AlignRight, card.figures);
    } else {
        const QFontMetrics metrics(font);
        // Works from the right edge leftwards, so the free time listed first ends up rightmost. A
        // 40 pixel text moves the edge by 40 + 4 for the gap, 8 for the dot and 12 before the next
        // figure, 64 in all.
        int right = second.right();
        for (const auto& [colour, text] :
             {std::pair{KitColors::kFreeTimeBlue, card.freeTime}, std::pair{KitColors::kTokenGold, card.tokenTime}}) {
            const int width = metrics.horizontalAdvance(text);
            // Set again in each round, because drawing the dot switches the pen off.
            painter->setPen(KitColors::kText);
            painter->drawText(QRect(right - width, second.top(), width, second.height()), Qt::AlignVCenter, text);
            right -= width + 4;
            painter->setPen(Qt::NoPen);
            painter->setBrush(colour);
            painter->drawEllipse(QRect(right - 8, second.center().y() - 4, 8, 8));
            right -= 8 + 12;
        }
    }
    if (!card.note.isEmpty()) {
        painter->setPen(KitColors::kTextSecondary);
        // Starts where the second row ends, in the extra height that sizeHint() adds for a note.
        painter->drawText(QRect(inner.left(), second.bottom(), inner.width(), kNoteHeight),
                          Qt::AlignVCenter | Qt::AlignLeft,
                          locText(u"sessions_page"_s, u"session_note"_s) + u": "_s + card.note);
    }
    painter->restore();
}

QSize SessionCards::Delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto card = index.data(GroupedListView::ItemRole).value<SessionCardData>();
    // Has to agree with paint(): the extra height is there exactly when a note is drawn.
    return {option.rect.width(), kCardHeight + (card.note.isEmpty() ? 0 : kNoteHeight)};
}

std::vector<GroupedListView::Group> SessionCards::listGroupsOf(const std::vector<DayGroup>& days,
                                                               const platform::Timestamp& now,
                                                               const QHash<QString, Profile>& modesById,
                                                               const QHash<QString, Device>& devicesById) {
    std::vector<GroupedListView::Group> shown;
    shown.reserve(days.size());
    for (const DayGroup& day : days) {
        GroupedListView::Group group;
        group.header = day.label;
        // Token time first, then free time, the same left-to-right order as on the cards.
        group.totals = {{KitColors::kTokenGold, IntExtensions::formatSecondsToHm(day.tokenSeconds)},
                        {KitColors::kFreeTimeBlue, IntExtensions::formatSecondsToHm(day.freeSeconds)}};
        group.items.reserve(day.sessions.size());
        // One moment serves all the cards, so their statuses fit together. paint() must read back
        // this same type; another would give it an empty card.
        for (const Session& session : day.sessions)
            group.items.push_back(QVariant::fromValue(cardOf(session, now, modesById, devicesById)));
        shown.push_back(std::move(group));
    }
    return shown;
}
