/*
 * Checks a block that shows a member's e-mail address and the actions on it, by what appears on
 * the page and what its injected callbacks receive. The fixture hands the block fakes that record
 * their arguments and answer from fixture fields, so a test picks an outcome by setting a field
 * and then reads the records back. Each test calls open() first, gives the block a member through
 * setUser(), and drains the event loop before it looks at widgets. The removal and resend tests go
 * on through a confirm dialog and wait for the resulting toast, since the fakes are coroutines.
 */
#include "app/ui/mobile_settings/member_email_block.h"

#include "app/utils/loc_key.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_field.h"
#include "tests/app/ui/mobile_modes/mode_time_test_support.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// Every user gets the id u-kim, which the removal and resend tests expect back from the callbacks.
User emailBlockUser(std::optional<QString> email, std::optional<QString> googleId, bool verified) {
    User user = User::getInstance(u"u-kim"_s, UserType::CHILD);
    user.email = std::move(email);
    user.googleId = std::move(googleId);
    // An unverified user has no emailConfirmed entry at all, rather than one set to false.
    if (verified) user.metadata = ValueMap{{u"emailConfirmed"_s, true}};
    return user;
}

class EmailBlockTest : public mode_time_test::ModeTimeScreenTest {
protected:
    // The outcome fields are read through this when a fake runs, not when open() does, so a test
    // may set them before or after this call.
    MemberEmailBlock* open(bool withChange = true) {
        MemberEmailBlock::Dependencies d;
        d.validateEmail = [this](QString email) -> QCoro::Task<bool> {
            asked.push_back(email);
            co_return !email.endsWith(u"@throwaway.test"_s);
        };
        d.unlinkEmail = [this](QString userId) -> QCoro::Task<bool> {
            unlinked.push_back(userId);
            co_return unlinkWorks;
        };
        d.sendPasswordReset = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        // An empty answer stands for a mail that went out; a text is the reason it did not, and
        // ends up in the error toast.
        d.resendInvitation = [this](QString email, QString userId) -> QCoro::Task<std::optional<QString>> {
            resent.emplace_back(email, userId);
            std::optional<QString> answer = resendFailure;  // a copy: the member stays as it is
            co_return answer;
        };
        if (withChange)
            d.changeEmail = [this](QWidget*, std::optional<QString> current, QString userId) {
                changes.emplace_back(current, userId);
            };
        // The text is dereferenced, so every toast raised here must carry one.
        d.showToast = [this](const ToastOptions& toast) { toasts.push_back({*toast.text, toast.type}); };
        block = onPage(new MemberEmailBlock(std::move(d)));
        // The block hands out its actions as a separate widget. They have to join the page's
        // layout, because shown() searches only the children of the window.
        page().layout()->addWidget(block->actions());
        testing_support::drainEvents();
        return block;
    }
    // Looks through all widgets of that name, since a hidden one found first would mask a visible
    // one. Null means either absent or hidden, and the tests treat both alike.
    QWidget* shown(const QString& id) {
        for (QWidget* widget : window().findChildren<QWidget*>(id))
            if (widget->isVisible()) return widget;
        return nullptr;
    }

    MemberEmailBlock* block = nullptr;
    std::vector<QString> asked;
    std::vector<QString> unlinked;
    std::vector<std::pair<std::optional<QString>, QString>> changes;
    std::vector<std::pair<QString, ToastType>> toasts;
    std::vector<std::pair<QString, QString>> resent;
    std::optional<QString> resendFailure;
    bool unlinkWorks = true;
};

// What the block offers for each kind of address and login.
struct EmailBlockCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and made of
    // letters, digits or underscores.
    const char* name;
    std::optional<QString> email;
    std::optional<QString> googleId;
    bool verified;
    bool isSelf;
    QString label;  // key on page_user for the state, or empty for no address
    // Ids in neither list go unchecked: VerifiedWithLogin, for one, says nothing of change_email.
    QStringList shownIds;
    QStringList hiddenIds;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const EmailBlockCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from GoogleTest's Test class, so only the parameter interface is
// mixed in.
class EmailBlockStates : public EmailBlockTest, public testing::WithParamInterface<EmailBlockCase> {};

TEST_P(EmailBlockStates, TheButtonsFollowTheAddressTheLoginAndWhoIsLooking) {
    const EmailBlockCase& c = GetParam();
    open();
    block->setUser(emailBlockUser(c.email, c.googleId, c.verified), c.isSelf);
    testing_support::drainEvents();
    for (const QString& id : c.shownIds) EXPECT_TRUE(shown(id)) << id.toStdString();
    for (const QString& id : c.hiddenIds) EXPECT_FALSE(shown(id)) << id.toStdString();
    const QString label = find<QLabel>(u"tid_member_email_label"_s)->text();
    if (c.label.isEmpty())
        EXPECT_EQ(label, locText(u"page_group_view"_s, u"email"_s));
    else
        EXPECT_EQ(label, locText(u"page_group_view"_s, u"email_field_name"_s) + u" ("_s +
                             locText(u"page_user"_s, c.label) + u")"_s);
}

// Read together, the cases fix these rules: the password reset needs both a verified address and a
// login, and the invitation is offered when either is missing. OwnMember differs from
// VerifiedWithLogin in isSelf and address, and loses the remove link.
INSTANTIATE_TEST_SUITE_P(
    States, EmailBlockStates,
    testing::Values(EmailBlockCase{"NoAddress",
                                   std::nullopt,
                                   std::nullopt,
                                   false,
                                   false,
                                   QString(),
                                   {u"page_group_view::add_email"_s},
                                   {u"tid_copy_email"_s, u"page_user::remove_email"_s,
                                    u"page_group_view::change_email"_s, u"page_group_view::reset_password"_s,
                                    u"page_group_view::resend_invitation_email"_s}},
                    EmailBlockCase{"UnverifiedWithLogin",
                                   u"kim@family.test"_s,
                                   u"g1"_s,
                                   false,
                                   false,
                                   u"non_verified"_s,
                                   {u"tid_copy_email"_s, u"page_user::remove_email"_s,
                                    u"page_group_view::change_email"_s, u"page_group_view::resend_invitation_email"_s},
                                   {u"page_group_view::add_email"_s, u"page_group_view::reset_password"_s}},
                    EmailBlockCase{"VerifiedWithLogin",
                                   u"kim@family.test"_s,
                                   u"g1"_s,
                                   true,
                                   false,
                                   u"verified"_s,
                                   {u"page_group_view::reset_password"_s, u"page_user::remove_email"_s},
                                   {u"page_group_view::add_email"_s, u"page_group_view::resend_invitation_email"_s}},
                    EmailBlockCase{"VerifiedWithoutLogin",
                                   u"kim@family.test"_s,
                                   std::nullopt,
                                   true,
                                   false,
                                   u"verified"_s,
                                   {u"page_group_view::change_email"_s, u"page_group_view::resend_invitation_email"_s},
                                   {u"page_group_view::reset_password"_s}},
                    EmailBlockCase{"OwnMember",
                                   u"mom@family.test"_s,
                                   u"g2"_s,
                                   true,
                                   true,
                                   u"verified"_s,
                                   {u"page_group_view::change_email"_s, u"page_group_view::reset_password"_s},
                                   {u"page_user::remove_email"_s, u"page_group_view::resend_invitation_email"_s}}),
    [](const testing::TestParamInfo<EmailBlockCase>& info) { return std::string(info.param.name); });

TEST_F(EmailBlockTest, AnAddressThatCannotReceiveMailIsWarnedAndAskedAboutOnce) {
    open();
    block->setUser(emailBlockUser(u"kim@throwaway.test"_s, std::nullopt, false), false);
    testing_support::drainEvents();
    EXPECT_TRUE(shown(u"page_user::email_not_able_receive_emails_warning"_s));
    // Same address with a new login: this must not ask again, so three setUser() calls leave two
    // entries in asked.
    block->setUser(emailBlockUser(u"kim@throwaway.test"_s, u"g1"_s, false), false);
    block->setUser(emailBlockUser(u"kim@family.test"_s, u"g1"_s, false), false);
    testing_support::drainEvents();
    EXPECT_FALSE(shown(u"page_user::email_not_able_receive_emails_warning"_s));
    EXPECT_EQ(asked, (std::vector<QString>{u"kim@throwaway.test"_s, u"kim@family.test"_s}));
}

TEST_F(EmailBlockTest, WithoutTheChangeDialogThereIsNoAddOrChangeLink) {
    open(false);
    // The same member as in the NoAddress case, where the add link does show, so the missing
    // callback alone accounts for its absence.
    block->setUser(emailBlockUser(std::nullopt, std::nullopt, false), false);
    testing_support::drainEvents();
    EXPECT_FALSE(shown(u"page_group_view::add_email"_s));
}

// The removal is confirmed by its toast only once done.
class EmailBlockRemoval : public EmailBlockTest, public testing::WithParamInterface<bool> {};

TEST_P(EmailBlockRemoval, TheToastFollowsTheUnlink) {
    unlinkWorks = GetParam();
    open();
    block->setUser(emailBlockUser(u"kim@family.test"_s, u"g1"_s, false), false);
    testing_support::drainEvents();
    click(*shown(u"page_user::remove_email"_s));
    auto* dialog = window().findChild<MobileConfirmDialog*>();
    ASSERT_TRUE(dialog);
    // Moves the test clock on and lets the dialog notice through tick(), so no real time is spent
    // waiting. The resend test presses submit without this step.
    advanceClock(std::chrono::seconds(5));
    dialog->tick();
    testing_support::drainEvents();
    auto* submit = shown(u"tid_dialog_submit"_s);
    ASSERT_TRUE(submit);
    click(*submit);
    // The toast follows the awaited answer, and stopping here on a timeout keeps toasts[0] below
    // from reading an empty vector.
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    // Holds for both outcomes, because the fake records the id before it answers.
    EXPECT_EQ(unlinked, std::vector<QString>{u"u-kim"_s});
    EXPECT_EQ(toasts[0].second, unlinkWorks ? ToastType::SUCCESS : ToastType::ERROR);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, EmailBlockRemoval, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "Unlinked" : "Refused");
});

// The invitation goes again only once confirmed, and its toast tells how it went.
class EmailBlockResend : public EmailBlockTest, public testing::WithParamInterface<bool> {};

TEST_P(EmailBlockResend, TheToastTellsWhetherTheMailWent) {
    // Set only for the refused run; the sent run leaves it empty, which the fake returns as
    // success.
    if (!GetParam()) resendFailure = u"This e-mail address is already in use"_s;
    open();
    block->setUser(emailBlockUser(u"kim@family.test"_s, std::nullopt, false), false);
    testing_support::drainEvents();
    click(*shown(u"page_group_view::resend_invitation_email"_s));
    auto* dialog = window().findChild<MobileConfirmDialog*>();
    ASSERT_TRUE(dialog);
    auto* submit = shown(u"tid_dialog_submit"_s);
    ASSERT_TRUE(submit);
    click(*submit);
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    // One entry, address first and user id second, also shows that a single confirmation sends a
    // single request.
    EXPECT_EQ(resent, (std::vector<std::pair<QString, QString>>{{u"kim@family.test"_s, u"u-kim"_s}}));
    // A refusal is shown in the callback's own words, while success uses a localised text.
    if (GetParam())
        EXPECT_EQ(toasts[0], std::make_pair(locText(u"page_user"_s, u"email_sent"_s), ToastType::SUCCESS));
    else
        EXPECT_EQ(toasts[0], std::make_pair(*resendFailure, ToastType::ERROR));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, EmailBlockResend, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "Sent" : "Refused");
});

}  // namespace
