#include "app/dialogs/device_pairing/desktop_link_device_dialog.h"
#include "tests/app/widget/dialogs/dialog_test_window.h"
#include "tests/support/hand_gate.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The hand-off document and the sign-in hand-off, played by the test.
struct LinkStandIn {
    QStringList followed;
    // Set when the dialog starts following, so a test may call it only after that; with a code of
    // the wrong length it is never set.
    DesktopLinkDeviceDialog::Told told;
    int stopped = 0;
    QStringList handedOff;
    // Empty means the hand-off worked; a text is the error the dialog shows. It is read after the
    // gate opens, so it has to be set before that.
    std::optional<QString> handOffAnswer;
    // Holds the hand-off open for as long as a test wants to look at the dialog in between.
    testing_support::HandGate handOffGate;

    // Shared with the dialog, which may outlive the test's own members in the window.
    static DesktopLinkDeviceDialog::Dependencies dependenciesOf(const std::shared_ptr<LinkStandIn>& standIn) {
        return {
            .selectedAvatar = [] { return std::optional<Avatar>(); },
            .follow =
                [standIn](const QString& code, DesktopLinkDeviceDialog::Told callback) {
                    standIn->followed << code;
                    // Lets the callback fall silent once the subscription ends, even for a test
                    // that kept its own copy of told.
                    auto listening = std::make_shared<bool>(true);
                    standIn->told = [listening, callback](const std::optional<Authentication>& record,
                                                          const std::optional<QString>& error) {
                        if (*listening) callback(record, error);
                    };
                    return platform::Subscription([standIn, listening] {
                        *listening = false;
                        ++standIn->stopped;
                    });
                },
            .handOff =
                [standIn](QString code, Authentication record) {
                    // Noted before the wait, so a test can see that the hand-off was asked for
                    // while the gate is still closed.
                    standIn->handedOff << code + u"/"_s + record.deviceName.value_or(QString());
                    return answer(standIn);
                },
        };
    }

    static QCoro::Task<std::optional<QString>> answer(std::shared_ptr<LinkStandIn> standIn) {
        co_await standIn->handOffGate.wait();
        co_return standIn->handOffAnswer;
    }
};

Authentication linkTestWaitingDevice(const QString& name, const QString& platform) {
    Authentication record;
    record.deviceName = name;
    record.platform = platform;
    return record;
}

class DesktopLinkDeviceDialogTest : public DialogTestWindow {
protected:
    // Opens the dialog as a popup and keeps its pending answer, then looks it up in the window by
    // its test id, which yields null if it is not there.
    DesktopLinkDeviceDialog* openLink(const QString& code) {
        answer_ = open(new DesktopLinkDeviceDialog(code, LinkStandIn::dependenciesOf(standInShared_)));
        return find<DesktopLinkDeviceDialog>(u"tid_link_device_dialog"_s);
    }
    QString label(const QString& tid) {
        auto* shown = find<QLabel>(tid);
        return shown ? shown->text() : QString();
    }

    std::shared_ptr<LinkStandIn> standInShared_ = std::make_shared<LinkStandIn>();
    // Bound to standInShared_, which therefore has to be declared first, as members are
    // initialised in the order of declaration.
    LinkStandIn& standIn_ = *standInShared_;
    // Two layers of "empty": the outer optional is filled when the popup closes, the result inside
    // has a value only if the popup closed with one. Cancel and Done leave the inner one empty,
    // Retry puts true there.
    std::shared_ptr<std::optional<BlurredPopup::Result>> answer_;
};

// Walks the successful way step by step: follow, device known, hand-off pending, hand-off done,
// success. Between the steps the view is checked to still be pairing, so an early jump to success
// would show.
TEST_F(DesktopLinkDeviceDialogTest, TheWaitingDeviceIsHandedATokenAndSuccessFollowsFiveSecondsLater) {
    DesktopLinkDeviceDialog* dialog = openLink(u"AB3DE"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(standIn_.followed, QStringList{u"AB3DE"_s});
    EXPECT_EQ(dialog->view(), DesktopLinkDeviceDialog::View::pairing);
    EXPECT_TRUE(find(u"tid_link_cancel"_s));

    standIn_.told(linkTestWaitingDevice(u"Mia's laptop"_s, u"win32"_s), std::nullopt);
    testing_support::drainEvents();
    EXPECT_EQ(label(u"tid_link_device_name"_s), u"Mia's laptop"_s);
    EXPECT_EQ(standIn_.handedOff, QStringList{u"AB3DE/Mia's laptop"_s});
    // Once the device is known the ten-second check passes, however long the hand-off takes.
    dialog->checkArrival();
    EXPECT_EQ(dialog->view(), DesktopLinkDeviceDialog::View::pairing);

    // handOffAnswer was left empty, so the hand-off now ends without an error.
    standIn_.handOffGate.open();
    testing_support::drainEvents();
    EXPECT_EQ(dialog->view(), DesktopLinkDeviceDialog::View::pairing) << "success waits five seconds";
    // Plays the end of the five-second wait, so the test need not sit through it.
    dialog->finishSuccess();
    testing_support::drainEvents();
    EXPECT_EQ(dialog->view(), DesktopLinkDeviceDialog::View::success);
    EXPECT_EQ(label(u"tid_link_device_name"_s), u"Mia's laptop"_s);
    click(get(u"tid_link_done"_s));
    ASSERT_TRUE(answer_->has_value());
    EXPECT_FALSE(answer_->value().has_value()) << "Done is no retry";
}

struct LinkFailureCase {
    const char* name;
    QString code;
    std::function<void(LinkStandIn&, DesktopLinkDeviceDialog&)> happen;
    QString errorText;  // empty: the incorrect-code text
};

// Adds the parameter through WithParamInterface, since the fixture already is a gtest Test and
// TestWithParam would bring in a second one.
class DesktopLinkDeviceFailureTest : public DesktopLinkDeviceDialogTest,
                                     public testing::WithParamInterface<LinkFailureCase> {};

// Whatever the cause, the dialog must end in the failure view, stay there and answer true to a
// retry, which the caller can tell from the empty answer of Cancel.
TEST_P(DesktopLinkDeviceFailureTest, FailuresShowTheirTextAndRetryAsksForAnotherCode) {
    DesktopLinkDeviceDialog* dialog = openLink(GetParam().code);
    GetParam().happen(standIn_, *dialog);
    testing_support::drainEvents();
    EXPECT_EQ(dialog->view(), DesktopLinkDeviceDialog::View::failure);
    const QString expected =
        GetParam().errorText.isEmpty() ? locText(u"page_qr_code"_s, u"incorrect_pairing_code"_s) : GetParam().errorText;
    EXPECT_EQ(dialog->errorText(), expected);
    EXPECT_EQ(label(u"tid_link_error"_s), expected);
    // The success wait ending later changes nothing.
    dialog->finishSuccess();
    EXPECT_EQ(dialog->view(), DesktopLinkDeviceDialog::View::failure);
    click(get(u"tid_link_retry"_s));
    ASSERT_TRUE(answer_->has_value());
    ASSERT_TRUE(answer_->value().has_value());
    EXPECT_TRUE(answer_->value()->toBool());
}

// The first two cases expect the general incorrect-code text: "AB3D" has four characters where the
// other codes have five, and a right code without a document fails at the ten-second check. The
// last two expect the text they were given. For the expired code, answer and gate are set before
// the device is reported, so the hand-off fails as soon as it starts.
INSTANTIATE_TEST_SUITE_P(
    Failures, DesktopLinkDeviceFailureTest,
    testing::Values(LinkFailureCase{"codeTooShort",
                                    u"AB3D"_s,
                                    [](LinkStandIn& standIn, DesktopLinkDeviceDialog&) {
                                        EXPECT_TRUE(standIn.followed.isEmpty()) << "a wrong length is never looked up";
                                    },
                                    {}},
                    LinkFailureCase{"noDocumentWithinTenSeconds",
                                    u"AB3DE"_s,
                                    [](LinkStandIn&, DesktopLinkDeviceDialog& dialog) { dialog.checkArrival(); },
                                    {}},
                    LinkFailureCase{"documentUnreadable", u"AB3DE"_s,
                                    [](LinkStandIn& standIn, DesktopLinkDeviceDialog&) {
                                        standIn.told(std::nullopt, u"Missing or insufficient permissions"_s);
                                    },
                                    u"Missing or insufficient permissions"_s},
                    LinkFailureCase{"codeExpiredBeforeTheHandOff", u"AB3DE"_s,
                                    [](LinkStandIn& standIn, DesktopLinkDeviceDialog&) {
                                        standIn.handOffAnswer =
                                            u"The code has expired. Scan the new code on the computer."_s;
                                        standIn.handOffGate.open();
                                        standIn.told(linkTestWaitingDevice(u"Box"_s, u"android"_s), std::nullopt);
                                    },
                                    u"The code has expired. Scan the new code on the computer."_s}),
    [](const testing::TestParamInfo<LinkFailureCase>& info) { return std::string(info.param.name); });

TEST_F(DesktopLinkDeviceDialogTest, ClosingWhilePairingStopsFollowingAndLateAnswersChangeNothing) {
    // A QPointer turns null when the dialog is deleted, which a plain pointer could not show.
    QPointer<DesktopLinkDeviceDialog> dialog = openLink(u"AB3DE"_s);
    EXPECT_TRUE(dialog->dotsRunning());
    const auto told = standIn_.told;
    click(get(u"tid_link_cancel"_s));
    ASSERT_TRUE(answer_->has_value());
    EXPECT_FALSE(answer_->value().has_value());
    // Carries out the deletion that was put off with deleteLater, so that the dialog is really
    // gone before the late answer comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    testing_support::drainEvents();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(standIn_.stopped, 1) << "the subscription ends; the document is left in place";
    told(linkTestWaitingDevice(u"Late"_s, u"ios"_s), std::nullopt);
    testing_support::drainEvents();
    EXPECT_TRUE(standIn_.handedOff.isEmpty()) << "nothing is handed to a device after the dialog closed";
}

TEST_F(DesktopLinkDeviceDialogTest, DotsCycleAndStopOnceThePairingEnds) {
    DesktopLinkDeviceDialog* dialog = openLink(u"AB3DE"_s);
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        dialog->tickDots();
        seen << dialog->dots();
    }
    // Four states in a circle: the fifth tick gives the same empty text as the first.
    EXPECT_EQ(seen, (QStringList{u""_s, u"."_s, u".."_s, u"..."_s, u""_s}));
    EXPECT_EQ(label(u"tid_link_pairing"_s), locText(u"page_qr_code"_s, u"pairing"_s));
    // No device was reported, so this ends the pairing in failure. The dots are not stopped at
    // once: the next tick notices that pairing is over and stops them, which is why the test
    // expects them running before it and stopped after.
    dialog->checkArrival();
    EXPECT_TRUE(dialog->dotsRunning());
    dialog->tickDots();
    EXPECT_FALSE(dialog->dotsRunning());
}

struct LinkPlatformIconCase {
    // Empty when the record names no platform, which is expected to give the same icon as an empty
    // or unlisted text.
    std::optional<QString> platform;
    char16_t glyph;
};

class DesktopLinkPlatformIconTest : public testing::TestWithParam<LinkPlatformIconCase> {};

TEST_P(DesktopLinkPlatformIconTest, PlatformTextsNameTheirIcon) {
    // Compared as int, so both sides have one type and a failure prints numbers.
    EXPECT_EQ(int(DesktopLinkDeviceDialog::platformIcon(GetParam().platform)), int(GetParam().glyph));
}

// Written out here and not taken from the dialog's code, so a changed icon there makes the test
// fail.
constexpr char16_t kLinkTestMac = 0xe31e, kLinkTestIphone = 0xe325, kLinkTestWindows = 0xe30c,
                   kLinkTestAndroid = 0xe324, kLinkTestHub = 0xe335, kLinkTestUnknown = 0xe339;

// Spelling is loose: "  KeStRoVa BoX \n" has to match the box despite its case and the blanks
// around it. "linux" is a real platform but has no icon of its own here and gets the unknown one.
INSTANTIATE_TEST_SUITE_P(
    Platforms, DesktopLinkPlatformIconTest,
    testing::Values(LinkPlatformIconCase{u"darwin"_s, kLinkTestMac}, LinkPlatformIconCase{u"MacIntel"_s, kLinkTestMac},
                    LinkPlatformIconCase{u"iOS"_s, kLinkTestIphone}, LinkPlatformIconCase{u"win32"_s, kLinkTestWindows},
                    LinkPlatformIconCase{u"android"_s, kLinkTestAndroid},
                    LinkPlatformIconCase{u"kestrova box"_s, kLinkTestHub},
                    LinkPlatformIconCase{u"  KeStRoVa BoX \n"_s, kLinkTestHub},
                    LinkPlatformIconCase{u"linux"_s, kLinkTestUnknown}, LinkPlatformIconCase{u""_s, kLinkTestUnknown},
                    LinkPlatformIconCase{std::nullopt, kLinkTestUnknown}));

}  // namespace
