/*
 * Tests the release notification dialog from its static field rules up to a full save against a
 * server. The rule functions are called without any window. The window tests open the dialog
 * through a fixture that records its toasts and the notification it closes with, so a refused save
 * shows as a missing result. Tests that need notes sign in a staff account first and wait for the
 * notes after opening, because they arrive asynchronously.
 */
#include "app/dialogs/release/release_notification_dialog.h"

#include "app/constants/dialog_title.h"
#include "app/services/release_note_service.h"
#include "app/utils/error_messages.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_types.h"
#include "server/server.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_support.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

// One row feeds both rules at once. The two texts are judged independently, so a row can fail one
// rule and pass the other.
struct NotificationFieldCase {
    const char* name;
    QString buildUrl;
    QString groups;
    bool urlPasses;
    bool groupsPass;
};

// Puts the row's label into failure messages, in place of the bytes of the struct.
void PrintTo(const NotificationFieldCase& c, std::ostream* os) { *os << c.name; }

class ReleaseNotificationDialogFields : public ::testing::TestWithParam<NotificationFieldCase> {};

// The build address may be empty or an absolute http(s) address with a path; the release
// groups are keys split at commas, without blanks, and never empty.
TEST_P(ReleaseNotificationDialogFields, AddressAndGroupsRules) {
    const NotificationFieldCase& c = GetParam();
    const auto url = ReleaseNotificationDialog::buildUrlError(c.buildUrl);
    const auto groups = ReleaseNotificationDialog::releaseGroupError(c.groups);
    // Both functions return the error to show, so no value means that the text passed.
    EXPECT_EQ(!url.has_value(), c.urlPasses);
    EXPECT_EQ(!groups.has_value(), c.groupsPass);
    // A refused text gets the same message whichever part of the rule it broke.
    if (url) EXPECT_EQ(*url, ErrorMessages::INVALID_URL());
    if (groups) EXPECT_EQ(*groups, ErrorMessages::INVALID_KEYS());
}

// The address that ends at its host fails because no path follows. In the blank row, splitting at
// the comma leaves a key that begins with a blank; the store would keep it, so this check is what
// stops it. A single letter fails where "ab" passes, so a key needs at least two characters.
INSTANTIATE_TEST_SUITE_P(
    Dialog, ReleaseNotificationDialogFields,
    ::testing::Values(
        NotificationFieldCase{"empty address, two keys", u""_s, u"beta,alpha"_s, true, true},
        NotificationFieldCase{"address with path", u"https://builds.kestrova.test/k.zip"_s, u"beta"_s, true, true},
        NotificationFieldCase{"address with port", u"http://www.builds.test:8080/a/b"_s, u"beta_1,alpha-2"_s, true,
                              true},
        NotificationFieldCase{"address without path", u"https://builds.test"_s, u"ab"_s, false, true},
        NotificationFieldCase{"other scheme", u"ftp://builds.test/k.zip"_s, u"ab"_s, false, true},
        NotificationFieldCase{"blank after comma", u""_s, u"beta, alpha"_s, true, false},
        NotificationFieldCase{"empty groups", u""_s, u""_s, true, false},
        NotificationFieldCase{"one-letter key", u""_s, u"a"_s, true, false},
        NotificationFieldCase{"key starting with a digit", u""_s, u"1beta"_s, true, false}));

// A record read with a force-update version shows the box ticked whatever the flag says.
TEST(ReleaseNotificationDialogForce, AForceVersionTicksTheBox) {
    // The flag and the version are tried one at a time after the empty record, which shows that
    // either is enough to tick the box.
    ReleaseNotification n;
    EXPECT_FALSE(ReleaseNotificationDialog::forceUpdateShown(n));
    n.forceUpdate = true;
    EXPECT_TRUE(ReleaseNotificationDialog::forceUpdateShown(n));
    n.forceUpdate = false;
    n.forceUpdateVersion = u"1.0.0"_s;
    EXPECT_TRUE(ReleaseNotificationDialog::forceUpdateShown(n));
}

// The dialog over the back end and its access rules.
class ReleaseNotificationDialogTest : public testing_support::ScreenTest {
protected:
    // The staff claim is what the tests with notes rely on for reading them. The last test leaves
    // this call out to get a refused read.
    void signInStaff() {
        auto user = run(backend().auth().createUserWithEmailAndPassword(u"staff@service.test"_s, u"secret-pass-1"_s));
        ASSERT_TRUE(user);
        ASSERT_TRUE(
            backend().authStore().setCustomClaims(user->uid, {{QString::fromUtf16(platform::kStaffClaim), true}}));
    }
    // With a single item, the text linked to the notification is just that item.
    void storeNote(qint64 platformId, const QString& version, qint64 build, const QString& item) {
        ReleaseNote note;
        note.platformId = platformId;
        note.version = version;
        note.build = build;
        note.items = {item};
        ASSERT_TRUE(run(backend().serverFirestore()->collection(u"release_notes"_s).add(note.forRequest())));
    }
    // Shows the dialog with the container's real note service and a toast callback that only
    // records. It returns at once, before notes have arrived, so a test that needs them must wait.
    ReleaseNotificationDialog* open(ReleaseNotification notification) {
        dialog = show(new ReleaseNotificationDialog(
            {.notes = &container().releaseNoteService(),
             .showToast = [this](const QString& text, ToastType type) { toasts.push_back({text, type}); }},
            std::move(notification)));
        QObject::connect(dialog, &DialogFrame::finished, [this](const BlurredPopup::Result& r) {
            // A popup can finish with no value or with one of another type. Then result stays
            // empty, which the tests read as not saved.
            if (r && r->canConvert<ReleaseNotification>()) result = r->value<ReleaseNotification>();
        });
        return dialog;
    }
    // Takes things down in the reverse of the order they were made: the window with its dialog,
    // then the server, then the base fixture.
    void TearDown() override {
        closeWindow();
        server.reset();
        ScreenTest::TearDown();
    }

    std::unique_ptr<server::Server> server;
    // Set by open() and not deleted by the fixture; it must not be used after the window is
    // closed.
    ReleaseNotificationDialog* dialog = nullptr;
    std::optional<ReleaseNotification> result;
    std::vector<std::pair<QString, ToastType>> toasts;
};

// Opening selects the first note as it arrives; Save checks the fields, then closes with
// the notification linked to its note and the groups sorted.
TEST_F(ReleaseNotificationDialogTest, SavesTheCheckedAndLinkedNotification) {
    signInStaff();
    server = std::make_unique<server::Server>(backend());
    storeNote(1, u"1.9.0"_s, 9, u"Nine"_s);
    storeNote(1, u"1.10.0"_s, 20, u"Twenty"_s);
    open(ReleaseNotification{});
    EXPECT_EQ(dialog->accessibleName(), DialogTitle::RELEASE_NOTIFICATION_ADD());
    // Build 20 belongs to 1.10.0, which sorts as text before 1.9.0, so it is selected although it
    // was stored second.
    ASSERT_TRUE(waitUntil([&] { return dialog->store().releaseNotification().build == 20; }));
    // With notes present the test id leads to a dropdown. Without them the same id leads to a
    // plain input field, as the next test shows.
    auto* version = find<InputDropdownFieldBase>(u"tid_release_notification_version"_s);
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->isEnabled());
    grab(*dialog, u"release_notification_dialog"_s);

    auto* groups = find<InputField>(u"tid_release_notification_release_groups"_s);
    ASSERT_TRUE(groups);
    groups->setText(u"beta, alpha"_s);
    // Refused for the blank after the comma. The dialog stays usable, so the same object is
    // corrected and saved again below.
    EXPECT_FALSE(run(dialog->save()));
    EXPECT_EQ(groups->shownError(), ErrorMessages::INVALID_KEYS());
    EXPECT_FALSE(result);
    groups->setText(u"beta,alpha"_s);
    find<InputField>(u"tid_release_notification_build_url"_s)->setText(u"https://builds.test/k.zip"_s);
    // The box starts unticked for an empty notification, so one toggle leaves it ticked.
    find<CheckboxField>(u"tid_release_notification_force_update"_s)->toggleByUser();
    EXPECT_TRUE(run(dialog->save()));
    ASSERT_TRUE(result);
    // The groups were typed as beta, then alpha; the closing value has them sorted.
    EXPECT_EQ(result->releaseGroup, (QStringList{u"alpha"_s, u"beta"_s}));
    EXPECT_EQ(result->buildVersion, u"1.10.0"_s);
    EXPECT_EQ(result->releaseNotes, u"Twenty"_s);
    EXPECT_EQ(result->platformName, u"Android"_s);
    EXPECT_TRUE(result->forceUpdate);
    EXPECT_FALSE(result->releaseNoteId.isEmpty());
    EXPECT_TRUE(toasts.empty());
}

// A platform without notes shows disabled version and build fields with the hint.
TEST_F(ReleaseNotificationDialogTest, APlatformWithoutNotesOffersNoVersion) {
    signInStaff();
    server = std::make_unique<server::Server>(backend());
    ReleaseNotification n;
    n.platformId = 5;
    open(n);
    // Searching for an InputField is part of the check, because the dropdown form is used only
    // when there are versions to offer.
    auto* version = find<InputField>(u"tid_release_notification_version"_s);
    ASSERT_TRUE(version);
    EXPECT_FALSE(version->isEnabled());
    EXPECT_TRUE(find<InputField>(u"tid_release_notification_build"_s));
}

// A lookup the store refuses keeps the dialog open with an error toast.
TEST_F(ReleaseNotificationDialogTest, AFailedLookupKeepsTheDialogWithAToast) {
    server = std::make_unique<server::Server>(backend());  // nobody signed in: reads are refused
    ReleaseNotification n;
    n.id = u"r1"_s;
    // The groups may not be empty, so a valid one is needed for the save to get past the field
    // checks and reach the refused lookup.
    n.releaseGroup = {u"beta"_s};
    open(n);
    EXPECT_FALSE(run(dialog->save()));
    EXPECT_FALSE(result);
    EXPECT_FALSE(dialog->closed());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, locText(u"page_super_admin"_s, u"release_note_lookup_failed"_s));
    EXPECT_EQ(toasts[0].second, ToastType::ERROR);
}

}  // namespace
