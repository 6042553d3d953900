#pragma once

#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/activity_reward.h"
#include "app/model/avatar.h"
#include "app/model/calendar/calendar.h"
#include "app/model/transaction.h"
#include "app/widget/live_source.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

// What the balance dialogs (deposit and withdrawal, the exchanges) take from the
// program: the family's live state, the clock and the awaited writes of movements.
struct BalanceDialogDependencies {
    using Balances = std::vector<std::pair<QString, ActivityReward>>;
    // The answer of the schedule dialog: the calendars to keep ([] for at once), none
    // when it was closed without one.
    using ScheduleAnswer = std::optional<std::vector<Calendar>>;

    LiveSource<std::vector<Avatar>> avatars;
    LiveSource<Balances> balances;  // pending movements counted
    LiveSource<Account> account;
    std::function<platform::Timestamp()> now;
    std::function<QDateTime()> dateTimeNow;
    std::function<std::optional<QString>()> accountId;
    // The signed-in person's avatar, the author of a movement.
    std::function<std::optional<Avatar>()> loggedAvatar;
    // A fresh id for a new movement.
    std::function<QString()> newId;
    // The writes, each true once stored; a new movement keeps its id across retries.
    std::function<QCoro::Task<bool>(Transaction transaction)> create;
    std::function<QCoro::Task<bool>(Transaction transaction)> rewrite;
    std::function<QCoro::Task<bool>(QString id)> remove;
    // The schedule dialog with its title over `from`.
    std::function<QCoro::Task<ScheduleAnswer>(QWidget* from, QString title, std::optional<Calendar> calendar)> schedule;
    std::function<void(const QString& text, ToastType type)> showToast;
    // The child's history of movements in a sheet over `from` (none: no history button).
    std::function<void(QWidget* from, QString avatarId)> openHistory;
    // A toast with a body of its own (the exchanges' success line).
    std::function<void(QWidget* body, ToastType type)> showToastBody;
};
