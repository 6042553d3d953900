#pragma once

#include "app/model/account.h"
#include "app/model/avatar.h"
#include "app/model/user.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class InputField;
class QLabel;
class QVBoxLayout;
class SwitchField;

// The family account's own settings: its name, language, referral link, exchange rates
// and currency, and its parents; staff also see the creation date, the steps per token
// and the feature switches. At the bottom a parent can delete the account. Each accepted
// change is written at once; the page follows the live account.
class AccountSettingsScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<Account> account;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<User>> users;
        LiveSource<bool> isSuperAdmin;
        // One write to the account, awaited: true once stored.
        std::function<QCoro::Task<bool>(platform::ValueMap fields)> update;
        // Marks the account for deletion (its suspension from today's midnight in the
        // family zone), awaited: true once stored.
        std::function<QCoro::Task<bool>()> suspendAccount;
        std::function<QCoro::Task<void>()> signOut;
        std::function<void(const QString& text, bool isError)> showToast;
        std::function<void(QWidget* from)> openAllUsers;
        // The member's settings, on their first tab.
        std::function<void(QWidget* from, const QString& avatarId)> openMember;
        // The product's web site, the root of the referral link; empty: no link.
        QString websiteUrl;
        std::function<QString(const platform::Timestamp&)> friendlyDate;
    };

    // One of the family's parents as the managers card lists them.
    struct Manager {
        Avatar avatar;
        std::optional<QString> email;
    };

    explicit AccountSettingsScreenMobileWeb(Dependencies dependencies, QWidget* parent = nullptr);
    ~AccountSettingsScreenMobileWeb() override;

    // The parents among `avatars`, those with an e-mail first by e-mail (character
    // codes), then those without.
    static std::vector<Manager> managers(const std::vector<Avatar>& avatars, const std::vector<User>& users);
    // The site's root with the account's code as "r"; empty without either.
    static QString referralLink(const QString& websiteUrl, const std::optional<QString>& code);

    // Asks to delete the account, as its button does.
    void askToDelete();
    // Turns a feature on or off, as its switch does.
    QCoro::Task<void> setFeature(QString key, bool on);

private:
    void onAccount(const std::optional<Account>& account);
    void build();
    void refresh();
    void rebuildManagers();
    QWidget* accountCard(QWidget* parent);
    QWidget* managersCard(QWidget* parent);
    QWidget* exchangeCard(QWidget* parent);
    QWidget* featuresCard(QWidget* parent);
    void write(const QString& key, platform::Value value);

    Dependencies dependencies_;
    std::optional<Account> account_;
    std::vector<Avatar> avatars_;
    std::vector<User> users_;
    bool staff_ = false;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> content_;
    QPointer<QWidget> spinner_;
    QPointer<QVBoxLayout> managersList_;
    QPointer<InputField> name_;
    QPointer<QLabel> tokensLine_;
    QPointer<QLabel> gemsLine_;
    QPointer<QLabel> stepsLine_;
    std::vector<std::pair<QString, QPointer<SwitchField>>> switches_;
    // Each puts the stored values of the account into the widget it was made for.
    std::vector<std::function<void()>> refreshers_;
    SubscriptionBag subscriptions_;
};
