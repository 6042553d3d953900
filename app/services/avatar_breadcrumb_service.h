#pragma once

#include "platform/value/value.h"

#include <QString>

#include <optional>

class AppSharedPreferences;
class FirestoreProvider;
class TimeService;

// The service of the breadcrumb writer. Recording runs on the family's phones only, so
// here it just restores the persisted location anchor when it is made.
class AvatarBreadcrumbService {
public:
    // A confirmed position of this device's child that recording continues from.
    struct Anchor {
        double lat = 0;
        double lon = 0;
        std::optional<double> accuracy;
        QString documentPath;  // accounts/{account}/avatar_location_breadcrumbs/{doc}
        qint64 confirmedAtMs = 0;
        friend bool operator==(const Anchor&, const Anchor&) = default;
    };

    static constexpr qint64 kAnchorValidMs = 86'400'000;  // 24 h

    // Never fails: an anchor that is missing, foreign, stale or unreadable is no anchor.
    AvatarBreadcrumbService(FirestoreProvider& firestore, AppSharedPreferences& preferences, TimeService& time);

    const std::optional<Anchor>& anchor() const { return anchor_; }

private:
    void hydrateAnchorFromPersistence();

    [[maybe_unused]] FirestoreProvider& firestore_;  // for the writer, which runs on phones only
    AppSharedPreferences& preferences_;
    TimeService& time_;
    std::optional<Anchor> anchor_;
};
