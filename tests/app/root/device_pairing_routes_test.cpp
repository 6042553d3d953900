/*
 * Follows the linking of a device from the code entry to the linking dialog, over a signed-in
 * family's store. The fixture stores the family, marks the person as its manager, fills the
 * openers and waits until the services know the account and its members. A waiting device is
 * played by a document under "authentication" whose id is the code. The linking dialog adds its
 * hand-off to that document, so the tests read it back to see what the device would receive. No
 * second device takes part, so the tests drive the end of the linking themselves.
 */
#include "app/root/device_pairing_routes.h"

#include "app/dialogs/device_pairing/desktop_link_device_dialog.h"
#include "app/dialogs/device_pairing/desktop_qr_reader_dialog.h"
#include "app/root/devices_routes.h"
#include "app/root/root_openers.h"
#include "app/routing/openers.h"
#include "app/services/selected_dependencies_service.h"
#include "app/widget/fields/input_field.h"
#include "tests/app/root/family_routes_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Linking a device from the devices page, over the store of a signed-in family: the code
// entry, then the linking dialog that answers the waiting device's hand-off document.
class DevicePairingRoutesTest : public FamilyRoutesFixture {
protected:
    void SetUp() override {
        FamilyRoutesFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone; without this check
        // the code below would run on a half-made fixture and bury the first error.
        if (HasFatalFailure()) return;
        using platform::Value;
        // Written through the store before the openers are filled and the wait begins, as the wait
        // can't end until an account comes out of this document. If it doesn't, the message shows
        // the service's account error.
        store(u"accounts/fam"_s,
              {{u"accountManagers"_s, Value(platform::ValueList{Value(uid_)})},
               {u"activityTemplatesMap"_s, Value(platform::ValueMap{})},
               {u"featuresEnabled"_s, Value(platform::ValueList{})},
               {u"googleIds"_s, Value(platform::ValueList{})},
               {u"groupsMap"_s, Value(platform::ValueMap{})},
               {u"name"_s, u"Smiths"_s},
               {u"rateOptions"_s, Value(platform::ValueMap{{u"gemsIntoOneMoney"_s, 3}, {u"tokensIntoOneGem"_s, 20}})},
               {u"releaseGroup"_s, Value(platform::ValueList{})},
               {u"verified"_s, true}});
        container().globalDataHolder().isManager.add(true);
        container().globalDataHolder().userId.add(uid_);
        fillOpeners(container());
        // The devices page shows once the family and its members are known.
        SelectedDependenciesService& hub = container().selectedDependenciesService();
        ASSERT_TRUE(testing_support::processEventsUntil([&] {
            return hub.currentAccount.currentValue().has_value() && hub.liveAvatars.currentValue().has_value();
        })) << "account "
            << hub.currentAccountError.currentValue().value_or(u"-"_s).toStdString();
    }

    // The id is matched against the widget's object name. Returns null when no open dialog turns
    // up in time, so callers assert on the result before using it.
    template <typename W>
    W* waitForDialog(const QString& tid) {
        W* dialog = nullptr;
        testing_support::processEventsUntil([&] {
            // A closed dialog can still be a child of the overlay. Skipping it matters after a
            // retry, when the old code entry and the new one share an id.
            for (W* shown : window().popupOverlay()->findChildren<W*>(tid))
                if (!shown->closed()) dialog = shown;
            return dialog != nullptr;
        });
        return dialog;
    }
    // Types one character into each box, so the code must not be longer than the reader has boxes.
    // The events are drained at the end so that the reader has taken in the whole code before
    // submit is clicked.
    void typeCode(DesktopQrReaderDialog& reader, const QString& code) {
        for (int i = 0; i < code.size(); ++i) {
            QLineEdit* line = reader.box(i)->lineEdit();
            line->setFocus();
            QTest::keyClicks(line, code.mid(i, 1));
        }
        testing_support::drainEvents();
    }
    void waitingDevice(const QString& code) {
        // Uses the fixture's clock and not the system's, so the document's age agrees with the
        // time the app under test sees. The ttl is 600,000 ms, ten minutes after createdAt.
        const platform::Timestamp now = platform::Timestamp::fromMillisecondsSinceEpoch(clock().nowMillis());
        store(u"authentication/"_s + code,
              {{u"deviceName"_s, u"Mia's PC"_s},
               {u"platform"_s, u"win32"_s},
               {u"createdAt"_s, now},
               {u"ttl"_s, platform::Timestamp::fromMillisecondsSinceEpoch(now.millisecondsSinceEpoch() + 600'000)}});
    }
};

// The document is stored under K7QX2 but typed as k7qx2, so the test also covers letter case:
// unless the entry is brought to capitals, the hand-off never reaches the document.
TEST_F(DevicePairingRoutesTest, TheDevicesPageLinksAWaitingDeviceByItsCode) {
    waitingDevice(u"K7QX2"_s);
    page_ = DevicesRoutes::makeDevicesPage(container(), platform::Value(), nullptr);
    window().layout()->addWidget(page_);
    page_->show();
    QWidget* link = nullptr;
    // Existing isn't enough: the button is waited for until it is visible, as a click on a hidden
    // one would prove nothing.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        link = window().findChild<QWidget*>(u"page_device_view::link_mobile_device"_s);
        return link && link->isVisible();
    })) << "the link button shows once the pairing slot is filled";
    click(*link);

    auto* reader = waitForDialog<DesktopQrReaderDialog>(u"tid_qr_reader_dialog"_s);
    ASSERT_NE(reader, nullptr);
    typeCode(*reader, u"k7qx2"_s);
    click(get(u"tid_qr_reader_dialog_submit"_s));

    auto* linking = waitForDialog<DesktopLinkDeviceDialog>(u"tid_link_device_dialog"_s);
    ASSERT_NE(linking, nullptr);
    // customToken isn't among the fields the waiting device stored, so its presence marks the
    // moment the hand-off has been written.
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        const auto handed = stored(u"authentication/K7QX2"_s);
        return handed && handed->contains(u"customToken"_s);
    }));
    const auto handed = stored(u"authentication/K7QX2"_s);
    EXPECT_EQ((*handed)[u"accountId"], platform::Value(u"fam"_s));
    // The name came from the waiting device; finding it beside the new fields shows that the
    // hand-off kept it.
    EXPECT_EQ((*handed)[u"deviceName"], platform::Value(u"Mia's PC"_s));
    EXPECT_EQ(linking->deviceName(), std::optional(u"Mia's PC"_s));
    // Called directly because no device signs in here to bring the dialog to its success view.
    linking->finishSuccess();
    EXPECT_EQ(linking->view(), DesktopLinkDeviceDialog::View::success);
    // This computer stays the parent's: the token was for the waiting one.
    EXPECT_EQ(container().globalDataHolder().accountId.currentValue(), std::optional(u"fam"_s));
    click(get(u"tid_link_done"_s));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return openLayers() == 0; }));
    EXPECT_TRUE(stored(u"authentication/K7QX2"_s)) << "left for the waiting device, which deletes it once signed in";
}

// Goes through the opener slot without a devices page, and no document is stored for the code, so
// there is nothing to hand over to.
TEST_F(DevicePairingRoutesTest, AnUnknownCodeFailsAndRetryAsksAgain) {
    Openers::current().devicePairing(opener());
    auto* reader = waitForDialog<DesktopQrReaderDialog>(u"tid_qr_reader_dialog"_s);
    ASSERT_NE(reader, nullptr);
    typeCode(*reader, u"ZZZZZ"_s);
    click(get(u"tid_qr_reader_dialog_submit"_s));
    auto* linking = waitForDialog<DesktopLinkDeviceDialog>(u"tid_link_device_dialog"_s);
    ASSERT_NE(linking, nullptr);
    testing_support::drainEvents();
    // The check is run by hand once pending events are done, so the test doesn't depend on when
    // the dialog would look by itself.
    linking->checkArrival();
    EXPECT_EQ(linking->view(), DesktopLinkDeviceDialog::View::failure);
    click(get(u"tid_link_retry"_s));

    auto* again = waitForDialog<DesktopQrReaderDialog>(u"tid_qr_reader_dialog"_s);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->code(), QString()) << "a new, empty code entry";
    // The failed attempt must not leave a document behind under a code that no device is waiting
    // on.
    EXPECT_FALSE(stored(u"authentication/ZZZZZ"_s));
}

}  // namespace
