/*
 * Builds two gallery pages: PIN entry with its forgotten-PIN panels, and the views for switching
 * user and mode. The pads are driven through their own button and OK handlers to reach the error
 * and locked states, instead of having those states set from outside. The forgotten-PIN panels
 * depend on how many mails were already sent. The switching views all follow one set of sample
 * streams, which the page owns.
 */
#include "app/ui/mobile_pin_verify/mobile_pin_verify_view.h"
#include "app/ui/mobile_switch_user/mobile_switch_user_view.h"
#include "app/ui/switch_profile/switch_profile_view.h"
#include "app/utils/value_stream_controller.h"
#include "platform/core/clock.h"
#include "tests/gallery/gallery_registry.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// The user id is derived from the member id, so "c" gets "u_c".
Avatar whoPinMember(const QString& id, const QString& name, UserType type) {
    AvatarFields fields;
    fields.id = id;
    fields.name = name;
    fields.userId = u"u_"_s + id;
    fields.userType = type;
    return Avatar(fields);
}

MobilePinVerifyView::Dependencies whoPinDependencies() {
    return {.clock = &platform::Clock::system(),
            .wrongAttempts = {.read = [] { return std::optional<platform::ValueMap>(); },
                              .write = [](const std::optional<platform::ValueMap>&) {}},
            .adminPins = [] { return PinSet({u"9999"_s}); },
            .emailOfUser = [](const QString&) { return std::optional<QString>(u"paul@family.test"_s); }};
}

// First enters a wrong PIN the given number of times, then types the remaining digits without
// pressing OK, so these stay visible in the pad.
QWidget* whoPinPad(MobilePinVerifyView::Options options, const QString& typed, int wrong) {
    auto* view = new MobilePinVerifyView(whoPinDependencies(), std::move(options));
    for (int i = 0; i < wrong; ++i) {
        // The digits 1111 match neither the sample PIN 2468 nor the admin PIN 9999, so each round
        // counts as a failure. Subtracting the code of '0' turns a character into its number, 49 -
        // 48 = 1 for '1'; only the characters 0 to 9 give a valid button.
        for (QChar digit : u"1111"_s) view->onButtonTap(digit.unicode() - u'0');
        view->onOk();
    }
    for (QChar digit : typed) view->onButtonTap(digit.unicode() - u'0');
    view->setFixedWidth(420);
    return view;
}

// Supplies a fixed clock and a record of mails sent. Zero yields no record; any other count is
// paired with a time ten seconds before now, so at 12:00:00 the last mail dates from 11:59:50.
ForgotPinView::Dependencies whoForgotDependencies(qint64 sent) {
    return {.now = [] { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()); },
            .sent = [sent](const QString&, const QDateTime& now) -> std::optional<std::pair<qint64, QDateTime>> {
                if (sent == 0) return std::nullopt;
                return std::pair<qint64, QDateTime>(sent, now.addSecs(-10));
            }};
}

QWidget* whoForgot(qint64 sent) {
    auto* view = new ForgotPinView(whoForgotDependencies(sent), u"paul@family.test"_s, {}, PinViewType::POPUP);
    view->setFixedWidth(420);
    return view;
}

// Entries of a braced list are evaluated left to right, so the pads are created and tapped in the
// order written. Moving the one with four wrong rounds further up would lock those after it.
QWidget* buildWhoPinGalleryPage() {
    // The locked pad comes last: a lock holds for every pad of the program.
    return gallery::page({
        gallery::section(
            u"PIN pad"_s,
            {{u"child, bypass"_s,
              whoPinPad({.pins = PinSet({u"2468"_s}), .avatar = whoPinMember(u"c"_s, u"Ann Lee"_s, UserType::CHILD)},
                        u"12"_s, 0)},
             {u"parent, forgot"_s, whoPinPad({.pins = PinSet({u"2468"_s}),
                                              .avatar = whoPinMember(u"p"_s, u"Paul"_s, UserType::ACCOUNT_MANAGER),
                                              .type = PinViewType::EMBEDDED},
                                             u"1234"_s, 0)},
             {u"error"_s, whoPinPad({.pins = PinSet({u"2468"_s})}, QString(), 1)},
             {u"locked"_s, whoPinPad({.pins = PinSet({u"2468"_s})}, QString(), 4)}}),
        gallery::section(u"Forgot PIN"_s,
                         {{u"send"_s, whoForgot(0)}, {u"sent"_s, whoForgot(1)}, {u"limit"_s, whoForgot(3)}}),
    });
}

// The family's streams of the page, living as long as it.
struct WhoSwitchFeeds : QObject {
    ValueStreamController<std::vector<Avatar>> avatars;
    ValueStreamController<Avatar> current;
    ValueStreamController<std::vector<Profile>> noModes;
    ValueStreamController<std::vector<ModeRule>> noRules;
    ValueStreamController<AvatarBalances> balances;
};

QWidget* buildWhoSwitchGalleryPage() {
    auto* feeds = new WhoSwitchFeeds;
    // The references are only short names for the streams inside feeds; the controllers themselves
    // live on the heap and outlast this function.
    auto& avatars = feeds->avatars;
    auto& current = feeds->current;
    auto& noModes = feeds->noModes;
    auto& noRules = feeds->noRules;
    auto& balances = feeds->balances;
    const Avatar ann = whoPinMember(u"a"_s, u"Ann"_s, UserType::CHILD);
    avatars.add(std::vector<Avatar>{ann, whoPinMember(u"p"_s, u"Paul"_s, UserType::ACCOUNT_MANAGER),
                                    whoPinMember(u"t"_s, u"Tom"_s, UserType::TRUSTED_CHILD)});
    current.add(ann);
    // An empty list is added on purpose: it tells the views that there are no modes or rules,
    // rather than leaving the streams without a value.
    noModes.add(std::vector<Profile>{});
    noRules.add(std::vector<ModeRule>{});
    balances.add(AvatarBalances{{u"a"_s, ActivityReward()}});
    auto* switchUser =
        new MobileSwitchUserView({.avatars = liveSourceOf(avatars), .selectedAvatar = liveSourceOf(current)});
    switchUser->setFixedWidth(420);
    // Opens the child "a" as seen by the parent "p". Capturing by reference is enough because the
    // lambda is called only while this function runs.
    auto switchMode = [&](bool viewOnly) {
        auto* view = new SwitchProfileView({.avatars = liveSourceOf(avatars),
                                            .balances = liveSourceOf(balances),
                                            .modes = liveSourceOf(noModes),
                                            .modeRules = liveSourceOf(noRules)},
                                           {.avatarId = u"a"_s,
                                            .viewerAvatarId = u"p"_s,
                                            .targetDeviceId = u"d"_s,
                                            .closable = true,
                                            .viewOnly = viewOnly});
        view->setFixedWidth(420);
        return static_cast<QWidget*>(view);
    };
    QWidget* page = gallery::page({
        gallery::section(u"Switch user"_s, {{u"family of three"_s, switchUser}}),
        gallery::section(u"Switch mode"_s, {{u"no modes"_s, switchMode(false)}, {u"view only"_s, switchMode(true)}}),
    });
    // Made the page's last child, the streams go after the views that follow them.
    feeds->setParent(page);
    return page;
}

}  // namespace

KESTROVA_GALLERY_PAGE(who_pin, buildWhoPinGalleryPage)
KESTROVA_GALLERY_PAGE(who_switch, buildWhoSwitchGalleryPage)
