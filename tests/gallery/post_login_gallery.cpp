/*
 * Shows the post-login screen held at chosen points of its check. One builder makes the screen
 * from stub dependencies, and the state decides which stub stalls, fails or stays silent. The
 * sign-in check comes first, then the family and its member, then this computer. A stalled step
 * awaits a callback that nobody calls, so the screen stays in its waiting look.
 */
#include "app/ui/mobile_login_post/desktop_post_login.h"
#include "platform/core/callback_awaiter.h"
#include "tests/gallery/gallery_registry.h"

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kPostLoginGallerySize(520, 420);

// Where the check waits: on the claims check, or (with the family known) on the host;
// or the family has no member for the sign-in.
enum class PostLoginGalleryState { CheckingUser, CheckingDevice, NoHost, NoMember };

// The state is captured by value in the stubs, since they are moved into the screen and outlive
// this call.
DesktopPostLogin* postLoginGalleryScreen(PostLoginGalleryState state) {
    DesktopPostLogin::Dependencies d;
    d.handleUser = [state]() -> QCoro::Task<bool> {
        if (state == PostLoginGalleryState::CheckingUser) {
            // The starter lambda drops the completion callback it is given, so the await below
            // never resumes and the co_return after the branch is reached only in the other
            // states.
            auto never = platform::awaitCallback<bool>([](std::function<void(bool)>) {});
            co_return co_await std::move(never);
        }
        co_return true;
    };
    d.account = [](std::function<void(const std::optional<Account>&)> listener) {
        listener(Account::fromDocumentSnapshot(u"fam"_s, platform::ValueMap{{u"name"_s, u"Ann"_s}}));
        return platform::Subscription();
    };
    // With no member the listener is not called at all, so the screen gets no user from here; the
    // missing-member source below reports true instead. In the other states a user arrives and
    // that source reports false.
    d.loggedUser = [state](std::function<void(const std::optional<User>&)> listener) {
        if (state != PostLoginGalleryState::NoMember)
            listener(User(u"ann"_s, NotificationSettings{}, NotificationSettings{}, SessionNotificationsSettings{}));
        return platform::Subscription();
    };
    d.signedInUserMissing = [state](std::function<void(const std::optional<bool>&)> listener) {
        listener(state == PostLoginGalleryState::NoMember);
        return platform::Subscription();
    };
    // An empty list, not an absent one: the devices are loaded and this computer is not among
    // them, which leaves the host to describe it.
    d.devices = [](std::function<void(const std::optional<std::vector<Device>>&)> listener) {
        listener(std::vector<Device>{});
        return platform::Subscription();
    };
    d.isOnBoardRequired = [](Account, User) -> QCoro::Task<std::optional<OnboardingEntity>> { co_return std::nullopt; };
    // CheckingDevice stalls here, while NoHost falls through to the error at once. The state is
    // read before the first suspension, so the coroutine does not touch the lambda's capture after
    // it.
    d.fetchDeviceInfo = [state]() -> QCoro::Task<platform::Expected<QString>> {
        if (state == PostLoginGalleryState::CheckingDevice) {
            auto never = platform::awaitCallback<bool>([](std::function<void(bool)>) {});
            co_await std::move(never);
        }
        co_return platform::Error{u"failed-precondition"_s, u"No host"_s};
    };
    d.now = [] { return platform::Timestamp::fromMillisecondsSinceEpoch(0); };
    auto* screen = new DesktopPostLogin(std::move(d));
    screen->setFixedSize(kPostLoginGallerySize);
    return screen;
}

QWidget* buildPostLoginGalleryPage() {
    return gallery::page({gallery::section(
        u"Post-login check"_s, {{u"checking the sign-in"_s, postLoginGalleryScreen(PostLoginGalleryState::CheckingUser)},
                                {u"checking this computer"_s,
                                 postLoginGalleryScreen(PostLoginGalleryState::CheckingDevice)}})});
}

QWidget* buildPostLoginNoHostGalleryPage() {
    return gallery::page({gallery::section(
        u"Post-login check"_s, {{u"the host could not describe this computer"_s,
                                 postLoginGalleryScreen(PostLoginGalleryState::NoHost)}})});
}

QWidget* buildPostLoginNoMemberGalleryPage() {
    return gallery::page({gallery::section(
        u"Post-login check"_s, {{u"the sign-in is none of the family's members"_s,
                                 postLoginGalleryScreen(PostLoginGalleryState::NoMember)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(post_login, buildPostLoginGalleryPage)
KESTROVA_GALLERY_PAGE(post_login_no_member, buildPostLoginNoMemberGalleryPage)
KESTROVA_GALLERY_PAGE(post_login_no_host, buildPostLoginNoHostGalleryPage)
