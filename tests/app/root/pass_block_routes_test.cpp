/*
 * Saves an access pass and a block for a child through the dialogs, with the dependencies that the
 * routes supply, and checks the mode rule in the store. signIn decides whether the signed-in user
 * is listed among the family's managers, and that decides whether the write is accepted. The
 * accepted pass is read back field by field; the refused block must leave no rule, an open dialog
 * and an error toast.
 */
#include "app/root/pass_block_routes.h"

#include "app/dialogs/mode_rule/temporary_rule_dialog.h"
#include "app/extensions/string_extensions.h"
#include "app/main/globals_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/utils/loc_key.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "platform/firestore/firestore.h"
#include "server/server.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;

namespace {

// The dialogs over the services of a signed-in family: the rule they write is read
// back from the store. Only the two lists come from stand-ins.
class PassBlockRoutesTest : public DialogTestWindow {
protected:
    // Without the manager flag the account lists another uid, so the user is signed in to the
    // family but is not one of its managers.
    void signIn(bool manager) {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        const QString managerUid = manager ? *uid : u"someone-else"_s;
        ASSERT_TRUE(testing_support::run(backend()
                                             .serverFirestore()
                                             ->doc(u"accounts/fam"_s)
                                             .set({{u"accountManagers"_s, Value(ValueList{Value(managerUid)})}})));
        container().globalDataHolder().accountId.add(u"fam"_s);
        child_.id = u"kid"_s;
        child_.name = u"Mia"_s;
        child_.userId = u"kid-user"_s;
        // This rate reappears as the minutesPerToken of the stored pass.
        child_.tokenTimeRate = 5;
    }
    TemporaryRuleForm::Dependencies dependencies() {
        TemporaryRuleForm::Dependencies made = PassBlockRoutes::temporaryRuleForm(window());
        made.modes = [](auto listener) {
            listener(std::vector<Profile>{});
            return platform::Subscription();
        };
        made.sessions = [](auto listener) {
            listener(std::vector<Session>{});
            return platform::Subscription();
        };
        return made;
    }
    // Reads the rules back through the model. A failed read gives an empty list, and documents
    // that do not parse are left out.
    std::vector<ModeRule> storedRules() {
        auto read = testing_support::run(backend().serverFirestore()->collection(u"accounts/fam/mode_rule"_s).get());
        std::vector<ModeRule> rules;
        if (!read) return rules;
        for (const auto& document : read->docs())
            if (auto rule = ModeRule::fromDocumentSnapshot(document.id(), document.data(), LogService::instance()))
                rules.push_back(*rule);
        return rules;
    }
    // The toast's text is taken from its accessible name.
    QStringList toasts() {
        QStringList texts;
        for (DismissibleToast* toast : window().toastOverlay()->findChildren<DismissibleToast*>())
            texts.append(toast->accessibleName());
        return texts;
    }

    std::unique_ptr<server::Server> server_;
    Avatar child_;
};

TEST_F(PassBlockRoutesTest, APassIsStoredAsTheFamilysRuleUntilItsEnd) {
    signIn(true);
    // The layer deletes a closed dialog on its own.
    QPointer<AccessPassUserDialog> dialog = new AccessPassUserDialog(dependencies(), child_);
    open(dialog);
    dialog->pressSave();
    // The pointer is tested first, because the dialog may already have been deleted by the time
    // the condition runs.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !dialog || dialog->closed(); }));
    const std::vector<ModeRule> rules = storedRules();
    ASSERT_EQ(rules.size(), 1u);
    const ModeRule& pass = rules[0];
    // The length is not touched in the dialog, so this is the default pass: 30 * 60 = 1800 seconds
    // from now. The rule's ttl and the end of its one calendar must both be that moment.
    const platform::Timestamp end = platform::Timestamp::fromDateTime(now().addSecs(30 * 60));
    EXPECT_EQ(pass.name, u"Temporary Access Pass"_s);
    EXPECT_EQ(pass.ruleType, ModeRuleType::ALLOWED);
    EXPECT_EQ(pass.priority, 2);
    // The pass covers all modes and all devices but names the one child.
    EXPECT_EQ(pass.modes, QStringList{u"ALL"_s});
    EXPECT_EQ(pass.avatars, QStringList{u"kid"_s});
    EXPECT_EQ(pass.devices, QStringList{u"ALL"_s});
    EXPECT_EQ(pass.multiplier, 0);
    EXPECT_EQ(pass.minutesPerToken, 5);
    EXPECT_EQ(pass.ttl, end);
    ASSERT_EQ(pass.calendars.size(), 1u);
    EXPECT_EQ(pass.calendars[0].endDate, end);
}

TEST_F(PassBlockRoutesTest, ABlockRefusedByTheBackEndShowsAnErrorAndStaysOpen) {
    signIn(false);  // a child's account: the rules keep mode rules to managers
    // A plain pointer will do here, as a refused save leaves the dialog open and alive.
    auto* dialog = new BlockUserDialog(dependencies(), child_);
    open(dialog);
    dialog->pressSave();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !dialog->isSaving(); }));
    EXPECT_FALSE(dialog->closed());
    EXPECT_TRUE(storedRules().empty());
    // The whole list is compared, so there must be exactly one toast, with the child's name put
    // into its text.
    EXPECT_EQ(toasts(),
              QStringList{StringExtensions::inject(locText(u"block_user_dialog"_s, u"save_failed_msg"_s), u"Mia"_s)});
}

}  // namespace
