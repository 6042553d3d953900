#pragma once

#include "app/model/account.h"
#include "app/model/user.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QStackedWidget;

// One family as the back office's table shows it: the account and what is worked out
// once per list from its people.
struct AccountsViewRow {
    Account account;
    QString emails;   // one address per line; "—" for a family without people
    QString kidAges;  // "name: age" per line; "—" without any
};

// The staff's table of every family (route "/accounts"): who they are, how old the
// account is, where it is, its state, and the staff's actions on it: edit, suspend,
// resume, soft delete and hard delete. Families see none of it: the back end's rules
// refuse them every read and write it makes.
class AccountsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUpdatePacingMs = 10'000;

    struct Dependencies {
        // Every account, live.
        std::function<platform::Subscription(std::function<void(std::vector<Account>)>)> accountsStream;
        // Every person, read once; none when the read failed.
        std::function<QCoro::Task<std::optional<std::vector<User>>>()> allUsers;
        std::function<platform::Timestamp()> now;  // the corrected clock
        // The awaited writes: whether the change was stored (a failure is logged there).
        std::function<QCoro::Task<bool>(QString accountId, platform::ValueMap fields)> update;
        std::function<QCoro::Task<bool>(QString accountId)> remove;
        // Opens one family's main screen.
        std::function<void(const QString& accountId)> openFamily;
        // The edit dialog over `from`; completes once it has closed.
        std::function<QCoro::Task<void>(QWidget* from, Account account)> editAccount;
        // The suspension dialog over `from`: the chosen time, none after Cancel.
        std::function<QCoro::Task<std::optional<platform::Timestamp>>(QWidget* from, Account account)> askSuspension;
        std::function<void(const QString& text, bool isError)> showToast;
        AdvancedTableWidget::Dependencies table;
    };

    explicit AccountsView(Dependencies dependencies, QWidget* parent = nullptr);

    AdvancedTableWidget* table() const { return table_; }
    bool usersLoaded() const { return usersByAccount_.has_value(); }

    // What a row shows of one of its family's people: kept in place of the whole record,
    // so the map of every family's people stays small and quick to build.
    struct Person {
        std::optional<QString> email;  // only when not blank
        QString name;
        bool hasAge = false;            // the metadata names an age...
        std::optional<qint64> born;     // ...as this whole year, or in another form
        static Person of(const User& user);
    };
    // The row's derived texts, from the people of its family.
    static AccountsViewRow rowOf(Account account, const std::vector<Person>* people, int currentYear);
    // The element id form of a name: its spaces as no-break spaces.
    static QString idOf(const QString& name);
    // The element ids of the row's buttons, in order, as the account's state allows.
    static QStringList buttonIdsOf(const Account& account);

    // The staff's actions on one account (the row's buttons).
    void edit(const Account& account);
    void suspend(const Account& account);
    void resume(const Account& account);
    void softDelete(const Account& account);
    void hardDelete(const Account& account);

private:
    void buildTable();
    AdvancedTableWidget::Settings settings();
    QWidget* actionButtons(QWidget* parent, const Account& account);
    void write(const Account& account, platform::ValueMap fields, const QString& failureKey);

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    std::optional<QHash<QString, std::vector<Person>>> usersByAccount_;
    QStackedWidget* stack_ = nullptr;
    QPointer<AdvancedTableWidget> table_;
};
