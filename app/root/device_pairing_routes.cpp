/*
 * Runs the pairing of another device as a loop of two dialogs: one yields a code, the next follows
 * that code's hand-off and says whether to try again. `codeEntry` and `linkDevice` supply the
 * dialogs' callbacks, and `openDevicePairing` starts the coroutine that passes the code from one
 * to the other. Other screens reach it through the slot set by `fillOpeners`. The services are
 * held by reference and must outlive both dialogs.
 */
#include "app/root/device_pairing_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/learning_cards_routes.h"
#include "app/routing/openers.h"
#include "app/services/auth_service.h"
#include "app/services/learning_cards_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"
#include "app/widget/overlay/blurred_popup.h"

#include <QPointer>

DesktopQrReaderDialog::Dependencies DevicePairingRoutes::codeEntry(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    const LearningCardProgress progress = HomeCardsRoutes::learningCardProgress(container);
    return {
        .helpTitle = [&hub]() -> std::optional<QString> {
            // No title is given when the card is unknown or no account is loaded, the same two
            // conditions under which `openHelp` does nothing.
            const auto card = LearningCardsService::getCardById(DesktopQrReaderDialog::kLearningCardId);
            if (!card || !hub.currentAccount.currentValue()) return std::nullopt;
            return card->title.text();
        },
        .openHelp =
            [&hub, progress](QWidget* from) {
                // Card and account are fetched again at the click, because the account may have
                // gone since the title was read.
                const auto card = LearningCardsService::getCardById(DesktopQrReaderDialog::kLearningCardId);
                const auto account = hub.currentAccount.currentValue();
                if (!card || !account) return;
                auto sheet = PopupStack::showInModalBottomSheet(
                    from, new StepsWidget(progress, *account, *card, LearningCardStatus::ACTIVE, 0));
                (void)sheet;
            },
    };
}

DesktopLinkDeviceDialog::Dependencies DevicePairingRoutes::linkDevice(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    AuthService& auth = container.authService();
    return {
        .selectedAvatar = [&hub] { return hub.selectedAvatar.currentValue(); },
        .follow =
            [&auth](const QString& code, DesktopLinkDeviceDialog::Told told) {
                // What the service still tells after the dialog ended its subscription goes nowhere.
                auto listening = std::make_shared<bool>(true);
                // The callback shares `listening` with the subscription returned below. It can
                // outlast the dialog, and the flag is what then keeps it from calling `told`.
                auto following = auth.followHandOffToAnswer(
                    code, [listening, told = std::move(told)](const std::optional<Authentication>& record,
                                                              const std::optional<QString>& error) {
                        if (*listening) told(record, error);
                    });
                (void)following;
                // The flag is cleared before the service is told to cancel, so a record or error
                // reported during the cancelling is already dropped.
                return platform::Subscription([&auth, listening] {
                    *listening = false;
                    // Without a key: the document is left for the waiting device.
                    auto cancelling = auth.cancelAuthenticationSubscription();
                    (void)cancelling;
                });
            },
        .handOff = [&auth](QString code, Authentication record) { return auth.qrCodeLogin(code, record); },
    };
}

namespace {

// The parameters are taken by value because a coroutine keeps its own copies across waits, while
// references could dangle. `from` is a `QPointer`, which turns null when the widget is destroyed.
QCoro::Task<void> runDevicePairing(QPointer<QWidget> from, DesktopQrReaderDialog::Dependencies codeEntry,
                                   DesktopLinkDeviceDialog::Dependencies linkDevice) {
    // The dependencies were taken before the first wait; after it only `from` is asked.
    while (from) {
        auto reading = DesktopQrReaderDialog::open(from, codeEntry);
        const std::optional<QString> code = co_await std::move(reading);
        // Ends when the first dialog gave no code, or when the widget went away during the wait
        // and there is nothing left to open the second dialog from.
        if (!code || !from) co_return;
        auto linking = DesktopLinkDeviceDialog::open(from, *code, linkDevice);
        const bool retry = co_await std::move(linking);
        // Only a true result goes round again. If linking code A fails and the user retries, the
        // loop checks `from` and asks for a new code; A is not used again.
        if (!retry) co_return;
    }
}

}  // namespace

void DevicePairingRoutes::openDevicePairing(GlobalsProvider& container, QWidget* from) {
    // A QCoro task starts at once and goes on after its `Task` object is dropped, so the dialogs
    // carry on when this function has returned.
    auto running = runDevicePairing(QPointer<QWidget>(from), codeEntry(container), linkDevice(container));
    (void)running;
}

void DevicePairingRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.devicePairing = [&container](QWidget* from) { openDevicePairing(container, from); };
}
