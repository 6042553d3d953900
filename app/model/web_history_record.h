#pragma once

#include "platform/value/value.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

// One page visit of the browsing history; times in milliseconds since the epoch.
class WebHistoryPage {
public:
    // One history line's object; missing or mistyped keys take their fallbacks.
    static WebHistoryPage fromJson(const platform::ValueMap& map);

    friend bool operator==(const WebHistoryPage&, const WebHistoryPage&) = default;

    qint64 start = 0;
    qint64 end = 0;
    QString url;
    QString title;
};

// A row of the browsing history: the visits of one domain by one user, avatar, mode,
// device and session on one local day.
class WebHistoryRecord {
public:
    // One history line's object: the record of its single page. Never fails.
    static WebHistoryRecord fromJson(const platform::ValueMap& map);

    // One row from a non-empty group of records: every page, latest first.
    static WebHistoryRecord merge(const std::vector<WebHistoryRecord>& records);
    // The same over records held elsewhere, none null.
    static WebHistoryRecord mergeHeld(const std::vector<const WebHistoryRecord*>& records);

    platform::Timestamp startDate() const { return platform::Timestamp::fromMillisecondsSinceEpoch(start); }
    platform::Timestamp endDate() const { return platform::Timestamp::fromMillisecondsSinceEpoch(end); }
    // Each page's duration truncated to whole seconds, summed (a page that ends before
    // it starts counts negative).
    qint64 durationInSeconds() const;

    // userId|avatarId|modeId|deviceId|sessionId|domain|y-M-d of the start in `zone`.
    QString groupKey(const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
    // The same with the start's local day already known.
    QString groupKeyOn(const QDate& localDay) const;

    template <typename T>
    std::optional<T> getDevice(const QHash<QString, T>& devices) const { return lookup(devices, deviceId); }
    template <typename T>
    std::optional<T> getProfile(const QHash<QString, T>& modes) const { return lookup(modes, modeId); }
    template <typename T>
    std::optional<T> getAvatar(const QHash<QString, T>& avatars) const {
        return avatarId ? lookup(avatars, *avatarId) : std::nullopt;
    }

    friend bool operator==(const WebHistoryRecord&, const WebHistoryRecord&) = default;

    qint64 start = 0;
    qint64 end = 0;
    QString domain;
    QString userId;
    QString deviceId;
    QString modeId;
    std::optional<QString> avatarId;
    std::vector<WebHistoryPage> pages;
    bool blocked = false;
    std::optional<QString> category;
    std::optional<QString> sessionId;

private:
    template <typename T>
    static std::optional<T> lookup(const QHash<QString, T>& map, const QString& key) {
        const auto found = map.constFind(key);
        return found == map.constEnd() ? std::nullopt : std::optional<T>(*found);
    }
};
