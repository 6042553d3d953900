/*
 * Gives tests of the balance dialogs a signed-in family with a running server. SetUp prepares the
 * account and fills the streams; dependencies() then takes the program's own wiring and replaces
 * the parts a test must feed or observe. Creating a movement still goes to the real store unless
 * failWrites is set, and stored() reads back what arrived. Toasts and schedule requests are
 * collected in lists instead of being shown.
 */
#pragma once

#include "app/dialogs/transaction/balance_dialog_dependencies.h"
#include "app/main/globals_provider.h"
#include "app/root/balance_routes.h"
#include "app/services/global_data_holder.h"
#include "app/utils/value_stream_controller.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QStringList>

#include <memory>

// The balance dialogs over the real movements' store of a signed-in family, with the
// family's lists fed by the test and the toasts and schedule answers recorded.
class BalanceDialogTest : public testing_support::ScreenTest {
protected:
    // Closes the window while the members still exist. The dialogs listen to the controllers below
    // and their callbacks use this, and both are gone once the destructor body has ended.
    ~BalanceDialogTest() override { closeWindow(); }

    void SetUp() override {
        // Set before the base set-up and before the account is created, so that the options hold
        // for the sign-in below.
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        ScreenTest::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid =
            testing_support::signInToAccount(backend(), QStringLiteral("ann@family.test"), QStringLiteral("fam"));
        ASSERT_TRUE(uid);
        // Names the signed-in user as a manager of the family, which needs the uid from the
        // sign-in above.
        ASSERT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(QStringLiteral("accounts/fam"))
                                             .set({{QStringLiteral("accountManagers"),
                                                    platform::Value(platform::ValueList{platform::Value(*uid)})}})));
        container().globalDataHolder().accountId.add(QStringLiteral("fam"));
        // The popups' layer, as the program's window has one.
        addPopupLayer();
        kid.id = QStringLiteral("kid");
        kid.name = QStringLiteral("Tim");
        sis.id = QStringLiteral("sis");
        sis.name = QStringLiteral("Ida");
        mom.id = QStringLiteral("mom");
        mom.name = QStringLiteral("Ann");
        avatars.add(std::vector<Avatar>{kid, sis, mom});
        // Only the kid has a balance entry; the sister and the mother have none.
        balances.add(BalanceDialogDependencies::Balances{{QStringLiteral("kid"), ActivityReward(0, 4, 1, 5)}});
        account.add(Account());
    }

    // Call it after setting failWrites, which is looked at only here. The streams and the schedule
    // answer can still be changed later, because the dialogs read them through the fixture.
    BalanceDialogDependencies dependencies() {
        BalanceDialogDependencies made = BalanceRoutes::dialogDependencies(container());
        made.avatars = liveSourceOf(avatars);
        made.balances = liveSourceOf(balances);
        made.account = liveSourceOf(account);
        made.loggedAvatar = [this] { return std::optional<Avatar>(mom); };
        made.showToast = [this](const QString& text, ToastType type) {
            toasts.append(QString::fromUtf8(enumName(type).toUtf8()) + QStringLiteral(": ") + text);
        };
        // The callback takes over the body. It keeps the accessible name for the test and then
        // deletes the widget, since no toast will own it.
        made.showToastBody = [this](QWidget* body, ToastType type) {
            toasts.append(QString::fromUtf8(enumName(type).toUtf8()) + QStringLiteral(": ") + body->accessibleName());
            delete body;
        };
        // Answers at once with scheduleAnswer as it is at that moment, ignoring the proposed date;
        // the title is kept so that a test can check what was asked.
        made.schedule = [this](QWidget*, QString title,
                               std::optional<Calendar>) -> QCoro::Task<BalanceDialogDependencies::ScheduleAnswer> {
            scheduleTitles.append(title);
            co_return scheduleAnswer;
        };
        if (failWrites) {
            // The shared pointer is copied, so the test and the callback work on the same counter.
            auto fail = failWrites;
            auto real = made.create;
            made.create = [fail, real](Transaction transaction) -> QCoro::Task<bool> {
                // Counts down once per failed write. With 2, the first two creations return false
                // and store nothing, and the third reaches the real store.
                if (*fail > 0) {
                    --*fail;
                    co_return false;
                }
                auto writing = real(std::move(transaction));
                co_return co_await std::move(writing);
            };
        }
        return made;
    }

    // The field whose editor carries the test id `id`.
    InputField* inputField(const QString& id) {
        // The id sits on the inner editor, so the loop climbs through the parents to the field
        // around it. An unknown id, or an editor outside such a field, gives null.
        QWidget* widget = find(id);
        while (widget && !dynamic_cast<InputField*>(widget)) widget = widget->parentWidget();
        return dynamic_cast<InputField*>(widget);
    }

    // The family's movements as stored.
    std::vector<std::pair<QString, platform::ValueMap>> stored() {
        auto read = testing_support::run(
            backend().serverFirestore()->collection(QStringLiteral("accounts/fam/transactions")).get());
        std::vector<std::pair<QString, platform::ValueMap>> found;
        // A failed read gives an empty list, the same as a family without movements.
        if (!read) return found;
        for (const auto& document : read->docs()) found.emplace_back(document.id(), document.data());
        return found;
    }

    // Stores `transaction` as the App would and gives its id. A standing order stays
    // pending (the back end settles one-off movements at once).
    QString storeMovement(Transaction transaction) {
        // The default id is fixed, so a second movement stored without an id replaces the first
        // one.
        if (transaction.id.isEmpty()) transaction.id = QStringLiteral("m1");
        // Uses EXPECT because googletest's ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(QStringLiteral("accounts/fam/transactions/") + transaction.id)
                                             .set(transaction.forRequest())));
        return transaction.id;
    }

    Avatar kid;
    Avatar sis;
    Avatar mom;
    // Held as controllers so that a test can push a new value into a dialog that is already open.
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<BalanceDialogDependencies::Balances> balances;
    ValueStreamController<Account> account;
    QStringList toasts;
    QStringList scheduleTitles;
    BalanceDialogDependencies::ScheduleAnswer scheduleAnswer;
    // Null lets the writes through; otherwise it holds the number of creations still to fail.
    std::shared_ptr<int> failWrites;

private:
    // Declared last and therefore destroyed first, before the streams above and before the base
    // fixture with its back end.
    std::unique_ptr<server::Server> server_;
};
