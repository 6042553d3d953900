/*
 * Takes a member's change of login address through the dialog, the mail and the link, against a
 * server started in the test. The fixture stores a child user and a matching login, and its
 * helpers read documents, try passwords, wait for mail and redeem links. The first test compares
 * logins and the user document before and after the link is followed. The second resends an
 * invitation and looks at the document this leaves in "authentication".
 */
#include "app/root/member_email_routes.h"

#include "app/dialogs/user/change_email_dialog.h"
#include "app/main/globals_provider.h"
#include "app/root/member_settings_routes.h"
#include "app/services/global_data_holder.h"
#include "app/widget/fields/input_field.h"
#include "platform/auth/auth_store.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "server/server.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/account_sign_in.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/http_fetch.h"

#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The field whose editor carries the test id `id`.
InputField* memberEmailRoutesField(QWidget* root, const QString& id) {
    // The id belongs to an inner editor, so the search climbs from it through its parents to the
    // enclosing InputField. An unknown id skips the loop and gives null.
    for (QWidget* widget = root->findChild<QWidget*>(id); widget; widget = widget->parentWidget())
        if (auto* field = dynamic_cast<InputField*>(widget)) return field;
    return nullptr;
}

// A signed-in manager of "fam" and a child user "u-kid" whose login is old@family.test.
class MemberEmailRoutesTest : public DialogTestWindow {
protected:
    // The order matters: the account document needs the uid that the sign-in returns, so it is
    // written afterwards. A failed assertion here keeps the test body from running.
    void SetUp() override {
        backend().setAuthOptions(testing_support::cheapAuthOptions());
        DialogTestWindow::SetUp();
        server_ = std::make_unique<server::Server>(backend());
        const auto uid = testing_support::signInToAccount(backend(), u"ann@family.test"_s, u"fam"_s);
        ASSERT_TRUE(uid);
        store(u"accounts/fam"_s, {{u"accountManagers"_s, Value(ValueList{Value(*uid)})}});
        // The address lives in two places, this document and the auth store's login below. They
        // must start out equal, because the tests check that both change together.
        store(u"users/u-kid"_s, {{u"accountsMap"_s, ValueMap{{u"fam"_s, true}}},
                                 {u"email"_s, u"old@family.test"_s},
                                 {u"name"_s, u"Kim"_s}});
        ASSERT_TRUE(testing_support::run(backend().authStore().setEmailAndPassword(
            u"u-kid"_s, u"old@family.test"_s, u"Old-pass-1"_s, ValueMap{{u"account_id"_s, u"fam"_s}})));
        container().globalDataHolder().accountId.add(u"fam"_s);
        container().globalDataHolder().isManager.add(true);
    }
    // A failed assertion returns from this helper only; the calling test is marked as failed but
    // goes on.
    void store(const QString& path, const ValueMap& fields) {
        ASSERT_TRUE(testing_support::run(backend().serverFirestore()->doc(path).set(fields)));
    }
    // A missing document and a failed read both give an empty map, so a comparison on one of its
    // fields fails instead of dereferencing nothing.
    ValueMap stored(const QString& path) {
        auto read = testing_support::run(backend().serverFirestore()->doc(path).get());
        return read && read->exists() ? read->data() : ValueMap();
    }
    bool signsIn(const QString& email, const QString& password) {
        return bool(testing_support::run(backend().authStore().verifyPassword(email, password)));
    }
    // The newest mail to `to` once it is in the outbox.
    QString mailTo(const QString& to) {
        QString body;
        testing_support::processEventsUntil([&] {
            // There is no break, so the last match in mails() wins. If the wait runs out, the body
            // stays empty, which is what the callers check for.
            for (const auto& mail : server_->outbox().mails())
                if (mail.to == to) body = mail.body;
            return !body.isEmpty();
        });
        return body;
    }
    // Follows an invitation's link as its page does.
    ValueMap follow(const QString& mail) {
        // The user part ends at "&" or white space and the token is lower-case hex:
        // "/#/confirm_login?user=u-kid&token=0a1f" gives "u-kid" and "0a1f".
        static const QRegularExpression form(uR"(/#/confirm_login\?user=([^&\s]+)&token=([0-9a-f]+))"_s);
        const auto link = form.match(mail);
        EXPECT_TRUE(link.hasMatch()) << mail.toStdString();
        // What follows "#" in a link is never sent to a server, so user and token are posted here
        // as JSON. Stripping the base address's trailing slash avoids a double slash before "__".
        auto fetched = testing_support::fetch(
            "POST",
            QUrl(backend().httpHost().baseUrl().toString(QUrl::StripTrailingSlash) + u"/__/pages/api/confirm_login"_s),
            platform::toJson(Value(ValueMap{{u"user"_s, link.captured(1)}, {u"token"_s, link.captured(2)}})),
            {{"Content-Type", "application/json; charset=UTF-8"}});
        // An answer that is no JSON object becomes an empty map, so its "ok" never equals true.
        auto json = platform::parseJson(QByteArrayView(fetched.body));
        return json && json->asMap() ? *json->asMap() : ValueMap();
    }

    std::unique_ptr<server::Server> server_;
};

// From the details tab's link to the member's new login: the dialog invites, the mail
// waits in the outbox, and only its link swaps the logins.
TEST_F(MemberEmailRoutesTest, AChangedAddressSignsInOnceItsMailedLinkIsFollowed) {
    const auto block = MemberSettingsRoutes::detailsTab(container()).emailBlock;
    ASSERT_TRUE(block.changeEmail);
    ASSERT_TRUE(block.resendInvitation);
    block.changeEmail(opener(), u"old@family.test"_s, u"u-kid"_s);
    ChangeEmailDialog* dialog = nullptr;
    // The lambda assigns as well as tests, so dialog is set once the wait succeeds.
    ASSERT_TRUE(testing_support::processEventsUntil(
        [&] { return (dialog = find<ChangeEmailDialog>(u"tid_change_email_dialog"_s)); }));
    memberEmailRoutesField(dialog, u"page_group_view::new_email_address"_s)->setText(u"new@family.test"_s);
    memberEmailRoutesField(dialog, u"page_login::hint_password_text"_s)->setText(u"New-pass-2"_s);
    memberEmailRoutesField(dialog, u"page_login::hint_confirm_password_text"_s)->setText(u"New-pass-2"_s);
    // The dialog is saved directly, without a click. The mail is awaited first and the dialog's
    // closing afterwards, since both happen while events are processed.
    dialog->save();
    const QString mail = mailTo(u"new@family.test"_s);
    ASSERT_FALSE(mail.isEmpty());
    EXPECT_TRUE(
        testing_support::processEventsUntil([&] { return !find<ChangeEmailDialog>(u"tid_change_email_dialog"_s); }));
    // Nothing changed yet: the old address still signs in, the new one does not.
    EXPECT_TRUE(signsIn(u"old@family.test"_s, u"Old-pass-1"_s));
    EXPECT_FALSE(signsIn(u"new@family.test"_s, u"New-pass-2"_s));
    EXPECT_EQ(stored(u"users/u-kid"_s).value(u"email"), Value(u"old@family.test"_s));

    // The same mail is followed twice in this test: this first use must swap login and document,
    // the second must not be accepted.
    EXPECT_EQ(follow(mail).value(u"ok"), Value(true));
    EXPECT_TRUE(signsIn(u"new@family.test"_s, u"New-pass-2"_s));
    EXPECT_FALSE(signsIn(u"old@family.test"_s, u"Old-pass-1"_s));
    EXPECT_EQ(stored(u"users/u-kid"_s).value(u"email"), Value(u"new@family.test"_s));
    // A used link is refused.
    EXPECT_NE(follow(mail).value(u"ok"), Value(true));
}

TEST_F(MemberEmailRoutesTest, TheInvitationGoesAgainUnderARandomKey) {
    auto resend = MemberEmailRoutes::resendInvitation(container());
    // The answer holds an error text, and an empty one means success. The streamed message is
    // evaluated only when the check fails, which is when there is a text to read.
    const auto answer = testing_support::run(resend(u"old@family.test"_s, u"u-kid"_s));
    EXPECT_FALSE(answer) << answer->toStdString();
    EXPECT_FALSE(mailTo(u"old@family.test"_s).isEmpty());
    auto handOffs = testing_support::run(backend().serverFirestore()->collection(u"authentication"_s).get());
    ASSERT_TRUE(handOffs);
    // Exactly one document is expected, so the setup must leave none in this collection; the
    // assertion also guards the index below.
    ASSERT_EQ(handOffs->docs().size(), 1u);
    // An id that is no UUID parses to a null one, whose version is not Random, so a key such as
    // "u-kid" would fail here.
    EXPECT_EQ(QUuid::fromString(handOffs->docs()[0].id()).version(), QUuid::Random);
}

}  // namespace
