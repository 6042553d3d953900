/*
 * Fills the callbacks of AuthView so the sign-in page can be drawn with no backend behind it. Text
 * sync finishes at once, the account sources hand back default subscriptions without calling their
 * listener, and the actions do nothing.
 */
#include "tests/gallery/start_page_parts.h"

namespace gallery {

AuthView::Dependencies quietAuthDependencies(std::optional<QString> qrData) {
    AuthView::Dependencies dependencies{.syncTexts = []() -> QCoro::Task<void> { co_return; },
                                        .account = [](auto) { return platform::Subscription(); },
                                        .loggedUser = [](auto) { return platform::Subscription(); },
                                        .suspendedAccountId = [](auto) { return platform::Subscription(); },
                                        .resetSuspendedAccountId = [] {},
                                        .logEvent = [](GaEvents, std::optional<platform::ValueMap>) {}};
    if (qrData)
        dependencies.pairingCode = {
            .code =
                [data = *qrData](std::function<void(const std::optional<QrPairingCode>&)> listener) {
                    // The listener is called inside the subscribe call with a copied text, so the
                    // code is ready before the subscription is even returned.
                    listener(QrPairingCode{.failed = false, .qrData = data});
                    return platform::Subscription();
                },
            .secondsLeft = {},
            .retry = {}};
    return dependencies;
}

}  // namespace gallery
