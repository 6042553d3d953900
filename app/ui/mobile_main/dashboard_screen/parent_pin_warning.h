#pragma once

#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/user.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include "platform/value/value.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/ui/mobile_main/dashboard_screen/side_column_card.h"

// The side-column card that asks a signed-in adult without a PIN to choose one. Its tap
// asks for a new PIN twice and stores only its encoded form in the user record; the
// card stays until the record has a PIN.
class ParentPinWarning : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<Avatar> selectedAvatar;  // the signed-in family member
        LiveSource<User> selectedUser;      // the signed-in login identity
        // The PIN pad in its new-PIN form: the confirmed PIN, none when closed without one.
        std::function<QCoro::Task<std::optional<QString>>(QWidget* from)> chooseNewPin;
        // Writes these fields of the user and tells whether they were stored.
        std::function<QCoro::Task<bool>(QString userId, platform::ValueMap fields)> updateUser;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    explicit ParentPinWarning(Dependencies dependencies, QWidget* parent = nullptr);
    ~ParentPinWarning() override;

    // Whether an adult signed in with this user has no PIN yet.
    static bool shows(const std::optional<Avatar>& avatar, const std::optional<User>& user);
    SideColumnCard* card() const { return card_; }

private:
    void onDataChanged();
    void onTap();

    Dependencies dependencies_;
    std::optional<Avatar> avatar_;
    std::optional<User> user_;
    QPointer<SideColumnCard> card_;
    SubscriptionBag subscriptions_;
};
