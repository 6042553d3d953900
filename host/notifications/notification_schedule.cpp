/*
 * Holds the waiting reminders and one shared set of button titles in memory, and mirrors both in a
 * JSON file that is rewritten whole on each save. The load step fills the memory from that file,
 * so it has to come before any change, or the first save replaces what an earlier run left there.
 * Adding, removing and taking out due reminders change the memory first and then save. They differ
 * when the write fails: adding puts the old list back, while the other two keep the reminders out
 * of memory.
 */
#include "host/notifications/notification_schedule.h"

#include "platform/core/error_codes.h"
#include "platform/core/file_saving.h"
#include "platform/value/value_json.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// Written into each saved file; load does not look at it.
constexpr qint64 kNotificationScheduleVersion = 1;

void notificationScheduleSay(const QString& line) { std::fprintf(stdout, "%s\n", qPrintable(line)); }

}  // namespace

// Only keeps the path; nothing is read before load is called.
NotificationSchedule::NotificationSchedule(QString filePath) : filePath_(std::move(filePath)) {}

// Fails only when the file exists but cannot be opened, and then leaves it where it is. Damage is
// no failure: the call succeeds with an empty schedule, so the program can start.
platform::Expected<void> NotificationSchedule::load() {
    pending_.clear();
    buttons_.reset();
    QFile file(filePath_);
    if (!file.exists()) return {};
    // Never written this large by the program: as damaged as a file that does not parse.
    const bool oversized = file.size() > kMaximumFileBytes;
    // An oversized file is not even opened; it goes straight on to be moved aside.
    if (!oversized && !file.open(QIODevice::ReadOnly))
        return platform::Error{platform::errc::kUnavailable,
                               u"The scheduled notifications cannot be read: %1."_s.arg(file.errorString())};
    // The size error here is not reported to anyone; it only makes `parsed` empty, so that
    // oversized and unparsable files take the same path below.
    const auto parsed = oversized ? platform::Expected<Value>(platform::Error{platform::errc::kSizeExceeded, {}})
                                  : platform::parseJson(file.read(kMaximumFileBytes));
    file.close();
    const ValueMap* root = parsed ? parsed->asMap() : nullptr;
    const ValueList* list = root ? root->value(u"pending").asList() : nullptr;
    if (!root || !list) {
        const QString aside = filePath_ + u".damaged"_s;
        // QFile::rename does not overwrite, so an earlier damaged copy has to go first. Only the
        // latest one is kept.
        QFile::remove(aside);
        QFile::rename(filePath_, aside);
        notificationScheduleSay(u"The scheduled notifications file was damaged; it was moved to %1."_s.arg(aside));
        return {};
    }
    qsizetype skipped = 0;
    for (const Value& stored : *list) {
        auto notification = ScheduledNotification::fromValue(stored);
        // Entries that cannot be read and entries over the limit are counted together: a file with
        // 1002 good entries loads the first 1000 and reports 2. The file itself stays as it is
        // until the next save.
        if (notification && qsizetype(pending_.size()) < kMaximumPending)
            pending_.push_back(std::move(*notification));
        else
            ++skipped;
    }
    if (skipped > 0) notificationScheduleSay(u"%1 damaged scheduled notifications were left out."_s.arg(skipped));
    const ValueMap* buttons = root->value(u"buttons").asMap();
    if (buttons) {
        const QString* complete = buttons->value(u"complete").asText();
        const QString* postpone15 = buttons->value(u"postpone15").asText();
        const QString* postpone60 = buttons->value(u"postpone60").asText();
        // The titles are taken all together or not at all; with one missing, `buttons_` stays
        // empty.
        if (complete && postpone15 && postpone60)
            buttons_ = NotificationButtonTitles{*complete, *postpone15, *postpone60};
    }
    return {};
}

platform::Expected<void> NotificationSchedule::add(ScheduledNotification notification,
                                                   NotificationButtonTitles buttons) {
    // Set before the limit is checked, as one set of titles serves all waiting reminders, old and
    // new.
    buttons_ = std::move(buttons);
    auto same = std::find_if(pending_.begin(), pending_.end(),
                             [&](const ScheduledNotification& n) { return n.id == notification.id; });
    // Copied before the list changes, so that a failed save can undo either a replacement or an
    // addition.
    const std::vector<ScheduledNotification> before = pending_;
    if (same != pending_.end()) {
        *same = std::move(notification);
    } else {
        // Only a new id counts against the limit: with 1000 waiting, a known id is still replaced,
        // while an unknown one is refused.
        if (qsizetype(pending_.size()) >= kMaximumPending) {
            // The titles still change, as the buttons of the waiting reminders do.
            if (auto saved = save(); !saved) return saved;
            return platform::Error{
                platform::errc::kSizeExceeded,
                u"Too many scheduled notifications are waiting (at most %1)."_s.arg(kMaximumPending)};
        }
        pending_.push_back(std::move(notification));
    }
    auto saved = save();
    if (!saved) pending_ = before;
    return saved;
}

platform::Expected<void> NotificationSchedule::removeIf(
    const std::function<bool(const ScheduledNotification&)>& matches) {
    // The matches leave the memory whether or not the save succeeds; an error means that the file
    // may still list them.
    const auto removed = std::erase_if(pending_, matches);
    if (removed == 0) return {};
    return save();
}

// The moment itself counts as due: at 5000, reminders for 7000, 5000 and 3000 leave the first
// waiting and return 3000, then 5000.
std::vector<ScheduledNotification> NotificationSchedule::takeDue(qint64 nowMillis) {
    std::vector<ScheduledNotification> due;
    std::erase_if(pending_, [&](ScheduledNotification& n) {
        if (n.atMillis > nowMillis) return false;
        due.push_back(std::move(n));
        return true;
    });
    if (due.empty()) return due;
    // The list is in order of arrival, not of time. The stable sort lets reminders with equal
    // moments keep that order.
    std::stable_sort(due.begin(), due.end(), [](const ScheduledNotification& a, const ScheduledNotification& b) {
        return a.atMillis < b.atMillis;
    });
    // A reminder is shown once: if the file cannot be written, it would come back
    // after a restart, which is better than losing it.
    if (auto saved = save(); !saved) notificationScheduleSay(saved.error().message);
    return due;
}

// Looks through the whole unsorted list; an empty one has no smallest element to read, hence the
// early return.
std::optional<qint64> NotificationSchedule::nextMoment() const {
    if (pending_.empty()) return std::nullopt;
    return std::min_element(
               pending_.begin(), pending_.end(),
               [](const ScheduledNotification& a, const ScheduledNotification& b) { return a.atMillis < b.atMillis; })
        ->atMillis;
}

platform::Expected<void> NotificationSchedule::save() const {
    ValueList list;
    list.reserve(pending_.size());
    for (const ScheduledNotification& n : pending_) list.push_back(n.toValue());
    ValueMap root{{u"version"_s, kNotificationScheduleVersion}};
    if (buttons_)
        root.insert(u"buttons"_s, ValueMap{{u"complete"_s, buttons_->complete},
                                           {u"postpone15"_s, buttons_->postpone15},
                                           {u"postpone60"_s, buttons_->postpone60}});
    root.insert(u"pending"_s, std::move(list));
    const QByteArray bytes = platform::toJson(root);
    // Kept within what the next start reads back.
    if (bytes.size() > kMaximumFileBytes)
        return platform::Error{platform::errc::kSizeExceeded,
                               u"The scheduled notifications would need more than %1 bytes."_s.arg(kMaximumFileBytes)};
    // Reached only after the size check, so a schedule that is too large leaves the file on disk
    // untouched.
    auto saved = platform::saveFile(filePath_, bytes, platform::FileAccess::OwnerOnly);
    // Keeps the original error code, so a caller can still tell the cases apart, and only puts the
    // message into context.
    if (!saved)
        return platform::Error{saved.error().code,
                               u"The scheduled notifications could not be kept: %1"_s.arg(saved.error().message)};
    return {};
}
