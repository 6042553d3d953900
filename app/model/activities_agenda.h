#pragma once

#include <QString>

#include <optional>

// Today's activity counts of one avatar, built by the state hub for badges and
// dashboards; never stored.
struct ActivitiesAgenda {
    QString avatarId;  // the smart id, "avat_" + avatar id
    qint64 toApprove = 0;
    qint64 forApproval = 0;
    qint64 rejected = 0;
    qint64 outstanding = 0;
    qint64 completed = 0;

    struct Changes {
        std::optional<QString> avatarId;
        std::optional<qint64> toApprove;
        std::optional<qint64> forApproval;
        std::optional<qint64> rejected;
        std::optional<qint64> outstanding;
        std::optional<qint64> completed;
    };

    ActivitiesAgenda copyWith(const Changes& c) const {
        return {c.avatarId.value_or(avatarId),       c.toApprove.value_or(toApprove),
                c.forApproval.value_or(forApproval), c.rejected.value_or(rejected),
                c.outstanding.value_or(outstanding), c.completed.value_or(completed)};
    }

    friend bool operator==(const ActivitiesAgenda&, const ActivitiesAgenda&) = default;
};
