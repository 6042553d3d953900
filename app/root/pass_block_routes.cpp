/*
 * Opens the dialogs that create or edit an access pass or a block for one child, and wires them to
 * the services. An opener slot leads to openAccessPass or openBlock, which looks the child up in
 * the current family list, builds a fresh set of dependencies and shows the dialog as a popup.
 * Both dialogs share the same dependencies and differ in the dialog class. The closures refer to
 * the container and its services, so these must outlive the dialogs and the registry.
 */
#include "app/root/pass_block_routes.h"

#include "app/dialogs/mode_rule/temporary_rule_dialog.h"
#include "app/main/globals_provider.h"
#include "app/root/learning_cards_routes.h"
#include "app/routing/openers.h"
#include "app/services/action_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/learning_cards_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

using namespace Qt::StringLiterals;

// Modes, sessions and the clock stay live for the dialog, but accountId is read once, while this
// runs: a form built before an account change keeps the earlier id. Build the dependencies anew
// for each dialog, as the open functions do.
TemporaryRuleForm::Dependencies PassBlockRoutes::temporaryRuleForm(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ModeRuleService& rules = container.modeRuleService();
    ActionService& actions = container.actionService();
    LearningCardsService& cards = container.learningCardsService();
    const CorrectedClock& clock = container.timeService().clock();
    const LearningCardProgress progress = HomeCardsRoutes::learningCardProgress(container);
    return {
        .modes = liveSourceOf(hub.liveModes),
        .sessions = liveSourceOf(hub.todaysSessions),
        .now = [&clock] { return clock.dateTimeNow(); },
        .accountId = container.globalDataHolder().accountId.currentValue(),
        .deleteRule = [&rules](QString id) { return rules.removeAndWait(std::move(id)); },
        .addPass =
            [&rules](Avatar child, QStringList modes, platform::Timestamp end, AccessType type) {
                // Mind the argument order: the pass call takes the modes before the end time, the
                // block call below takes the end time before the modes.
                return rules.accessPassAvatarUntilAndWait(std::move(child), std::move(modes), end, type);
            },
        .addBlock =
            [&rules](Avatar child, platform::Timestamp end, QStringList modes) {
                return rules.blockAvatarUntilAndWait(std::move(child), end, std::move(modes));
            },
        .logRuleAction =
            [&actions](QString reason, QString targetUserId) {
                return actions.modeRuleActionAndWait(std::move(reason), std::move(targetUserId));
            },
        .markLearningCard =
            [&hub, &cards](TemporaryRuleForm::Kind kind) {
                // The account is looked up when the card is marked, not when the form is built,
                // and without one nothing is marked. Kind::accessPass reports
                // ALLOWANCE_MODE_RULE_CREATED; a different kind reports
                // RESTRICTED_MODE_RULE_CREATED.
                const auto account = hub.currentAccount.currentValue();
                if (!account) return;
                cards.readyForReviewByAction(*account, kind == TemporaryRuleForm::Kind::accessPass
                                                           ? LearningActionEnum::ALLOWANCE_MODE_RULE_CREATED
                                                           : LearningActionEnum::RESTRICTED_MODE_RULE_CREATED);
            },
        .learningCardTitle = [&hub](const QString& cardId) -> std::optional<QString> {
            // A title is given under the same two conditions that openLearningCard checks, a known
            // card and a current account. Keep the two in step, or the form could show a title
            // whose card does not open.
            const auto card = LearningCardsService::getCardById(cardId);
            if (!card || !hub.currentAccount.currentValue()) return std::nullopt;
            return card->title.text();
        },
        .openLearningCard =
            [&hub, progress](QWidget* from, const QString& cardId) {
                const auto card = LearningCardsService::getCardById(cardId);
                const auto account = hub.currentAccount.currentValue();
                if (!card || !account) return;
                auto sheet = PopupStack::showInModalBottomSheet(
                    from, new StepsWidget(progress, *account, *card, LearningCardStatus::ACTIVE, 0));
                (void)sheet;
            },
        .showToast =
            [&container](const QString& text, ToastType type) {
                TopToast::show(container.toastOverlay(), {.text = text, .type = type});
            },
    };
}

namespace {

// Returns a copy, because the list searched is a local that ends with the call; the dialog's child
// therefore does not follow later changes to the family. No list yet and no matching id give the
// same empty result.
std::optional<Avatar> passBlockChild(GlobalsProvider& container, const QString& avatarId) {
    const auto avatars = container.selectedDependenciesService().liveAvatars.currentValue();
    if (!avatars) return std::nullopt;
    for (const Avatar& avatar : *avatars)
        if (avatar.id == avatarId) return avatar;
    return std::nullopt;
}

void showPassBlockDialog(QWidget* from, QWidget* dialog) {
    // The dialogs write themselves; their result is not read.
    guarded(from, PopupStack::showInPopup(from, dialog), [](BlurredPopup::Result) {});
}

}  // namespace

// The child is checked before the dialog is created, so an unknown id allocates nothing. An empty
// `current` means a new pass, a filled one the pass to edit.
void PassBlockRoutes::openAccessPass(GlobalsProvider& container, QWidget* from, const QString& avatarId,
                                     const std::optional<ModeRule>& current) {
    const auto child = passBlockChild(container, avatarId);
    if (!child) return;
    showPassBlockDialog(from, new AccessPassUserDialog(temporaryRuleForm(container), *child, current));
}

void PassBlockRoutes::openBlock(GlobalsProvider& container, QWidget* from, const QString& avatarId,
                                const std::optional<ModeRule>& current) {
    const auto child = passBlockChild(container, avatarId);
    if (!child) return;
    showPassBlockDialog(from, new BlockUserDialog(temporaryRuleForm(container), *child, current));
}

// The create slots pass std::nullopt and the edit slots pass the rule they were given; otherwise
// each pair takes the same path.
void PassBlockRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.accessPassDialog = [&container](QWidget* from, const QString& avatarId) {
        openAccessPass(container, from, avatarId, std::nullopt);
    };
    openers.editAccessPassDialog = [&container](QWidget* from, const QString& avatarId, const ModeRule& rule) {
        openAccessPass(container, from, avatarId, rule);
    };
    openers.blockDialog = [&container](QWidget* from, const QString& avatarId) {
        openBlock(container, from, avatarId, std::nullopt);
    };
    openers.editBlockDialog = [&container](QWidget* from, const QString& avatarId, const ModeRule& rule) {
        openBlock(container, from, avatarId, rule);
    };
}
