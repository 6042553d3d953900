/*
 * Connects the activity and template editors to the app's services by filling structs of callbacks
 * for the dialogs to call. The coroutine helpers at the top turn service answers into the shapes
 * those callbacks return, and operations() gathers the writes that the activity and
 * delete-scheduled dialogs both receive. templateDialog() borrows part of its callbacks from a
 * freshly built activityDialog(). fillOpeners() publishes the two open functions as slots, while
 * the picker, schedule and activity editor slots are looked up at the moment of use, so the order
 * of filling doesn't matter as long as it is done before then. The callbacks keep pointers and
 * references into the container, which must therefore outlive the dialogs and the slots.
 */
#include "app/root/activity_editor_routes.h"

#include "app/constants/confirmation.h"
#include "app/main/globals_provider.h"
#include "app/root/activity_sheet_routes.h"
#include "app/root/choose_bonuses_routes.h"
#include "app/root/learning_cards_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/action_service.h"
#include "app/services/activity_service.h"
#include "app/services/activity_template_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/image_gallery_service.h"
#include "app/services/learning_cards_service.h"
#include "app/services/log_service.h"
#include "app/services/mode_rule_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/stemmer_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"
#include "app/utils/time_uuid.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The text is reduced to word stems and the gallery is asked for its best match on them. The text
// is taken by value so that the coroutine frame holds its own copy.
QCoro::Task<std::optional<QString>> activityEditorFindPicture(ImageGalleryService* gallery, QString text) {
    const QStringList stems = StemmerService::instance().stem(text);
    // Text without stems ends here, before the gallery is asked for anything.
    if (stems.isEmpty()) co_return std::nullopt;
    auto finding = gallery->findBestMatch(stems);
    const std::optional<ImageGalleryPicture> picture = co_await std::move(finding);
    std::optional<QString> url;
    // A match with an empty url is treated as no match, so a caller that gets a value can rely on
    // it being non-empty.
    if (picture && !picture->url.isEmpty()) url = picture->url;
    co_return url;
}

// Suspends until the dialog is answered and yields that answer. Nothing is deleted here: the
// caller has to act on true.
QCoro::Task<bool> activityEditorConfirmDelete(QWidget* from) {
    MobileConfirmDialog::Options options;
    options.title = ConfirmationTitle::ACTIVITY();
    options.message = ConfirmationMessage::ACTIVITY();
    options.submitType = ConfirmDialogSubmitType::DELETE;
    auto asking = MobileConfirmDialog::showConfirmDialog(from, new MobileConfirmDialog(std::move(options)), {});
    const bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

// Converts the service's bool into the editor's convention, where an empty optional means success
// and a text is the error. So added == true gives nullopt, and added == false gives the message;
// testing the result as if it were a success flag would read it backwards.
QCoro::Task<std::optional<QString>> activityEditorRuleExclusions(ModeRuleService* rules, QString ruleId,
                                                                 std::vector<ModeRuleExemption> exemptions) {
    auto adding = rules->addExcludedCalendarsAndWait(ruleId, std::move(exemptions));
    const bool added = co_await std::move(adding);
    if (added) co_return std::nullopt;
    co_return u"The consequence rule was not changed"_s;
}

// Follows the same inverted convention as activityEditorRuleExclusions: nothing on success, the
// error text when the service answers false.
QCoro::Task<std::optional<QString>> activityEditorDeleteRule(ModeRuleService* rules, QString ruleId) {
    auto removing = rules->removeAndWait(ruleId);
    const bool removed = co_await std::move(removing);
    if (removed) co_return std::nullopt;
    co_return u"The consequence rule was not deleted"_s;
}

// Works like activityEditorConfirmDelete, with the template's title and message; the caller again
// does the deleting.
QCoro::Task<bool> activityEditorConfirmTemplateDelete(QWidget* from) {
    MobileConfirmDialog::Options options;
    options.title = ConfirmationTitle::ACTIVITY_TEMPLATE();
    options.message = ConfirmationMessage::ACTIVITY_TEMPLATE();
    options.submitType = ConfirmDialogSubmitType::DELETE;
    auto asking = MobileConfirmDialog::showConfirmDialog(from, new MobileConfirmDialog(std::move(options)), {});
    const bool confirmed = co_await std::move(asking);
    co_return confirmed;
}

// The toast goes to the container's overlay and not to a dialog's window, so callers need no
// widget to show one. The overlay is asked for on each call.
void activityEditorToast(GlobalsProvider& container, const QString& text, ToastType type) {
    TopToast::show(container.toastOverlay(), {.text = text, .type = type});
}

}  // namespace

// The returned callbacks run long after this function has ended, so the services are held as local
// pointers and captured by value. Capturing those locals by reference would leave the callbacks
// pointing at a dead stack frame.
ActivityEditorOperations::Services ActivityEditorRoutes::operations(GlobalsProvider& container) {
    ActivityService* activities = &container.activityService();
    ActivityTemplateService* templates = &container.activityTemplateService();
    ModeRuleService* rules = &container.modeRuleService();
    ActionService* actions = &container.actionService();
    LearningCardsService* cards = &container.learningCardsService();
    SelectedDependenciesService* hub = &container.selectedDependenciesService();
    // Designated initializers must keep the order in which the struct declares its fields, or the
    // code doesn't compile. A field left out takes its default without an error, so a new service
    // callback has to be added here by hand. newId builds its id from the current time in
    // microseconds.
    return {
        .newId = [] { return timeBasedUuid(TimeService::now().microsecondsSinceEpoch()); },
        .now = [] { return TimeService::now(); },
        .setTemplate = [templates](
                           QString id,
                           ActivityTemplate item) { return templates->setAndWait(std::move(id), std::move(item)); },
        .setActivity = [activities](
                           QString id,
                           Activity activity) { return activities->setAndWait(std::move(id), std::move(activity)); },
        .deleteActivity = [activities](QString id) { return activities->removeAndWait(std::move(id)); },
        .setRule = [rules](QString id, ModeRule rule) { return rules->setAndWait(std::move(id), std::move(rule)); },
        .deleteRule = [rules](QString id) { return activityEditorDeleteRule(rules, std::move(id)); },
        .addRuleExclusions =
            [rules](QString id, std::vector<ModeRuleExemption> exemptions) {
                // The service's own answer is a bool while the editor wants an error text, so this
                // and deleteRule go through helpers instead of calling the service directly like
                // the callbacks above.
                return activityEditorRuleExclusions(rules, std::move(id), std::move(exemptions));
            },
        .logActivity =
            [actions](const Activity& activity, const std::optional<Avatar>& acting, const std::vector<Avatar>& avatars,
                      const Activity& previous) { actions->setActivity(activity, acting, avatars, previous); },
        .logDeletion =
            [actions](const Activity& activity, const std::optional<Avatar>& acting,
                      const std::optional<Avatar>& assignee) { actions->deleteActivity(activity, acting, assignee); },
        .activityCreated =
            [cards, hub] {
                // The account is read when an activity has been created, not when the callbacks
                // are built, so a switch of account in between is respected. With no current
                // account the learning cards are left alone.
                if (const std::optional<Account> account = hub->currentAccount.currentValue())
                    cards->readyForReviewByAction(*account, LearningActionEnum::ACTIVITY_CREATED);
            },
        .canApprove =
            [](const std::optional<Avatar>& acting, const Activity& activity, const std::vector<Bonus>& bonuses,
               bool isManager) {
                // The check is called on the class and not on a service object, so this lambda
                // needs no capture; the acting member, bonuses and manager flag all come from the
                // caller.
                return ActivityService::canAvatarApproveActivity(acting, activity, bonuses, isManager);
            },
        .logLine = [](const QString& line) { LogService::instance().info(line); },
    };
}

// The dialog gets its own set of operations, and its errors appear as toasts on the app's overlay,
// outside the dialog itself.
DeleteScheduledActivityDialog::Dependencies ActivityEditorRoutes::deleteScheduledDialog(GlobalsProvider& container) {
    return {.operations = operations(container),
            .showError = [&container](const QString& text) { activityEditorToast(container, text, ToastType::ERROR); }};
}

// Lists and the selected avatar are handed over as live sources, while the template flag, the time
// and the loads are functions evaluated at each call. The opener callbacks capture the container
// itself because they build further dependencies when they are called.
ActivityDialog::Dependencies ActivityEditorRoutes::activityDialog(GlobalsProvider& container) {
    SelectedDependenciesService* hub = &container.selectedDependenciesService();
    ActivityService* activities = &container.activityService();
    ModeRuleService* rules = &container.modeRuleService();
    ImageGalleryService* gallery = &container.imageGalleryService();
    // This is a reference to the time service's own clock. Capturing it by reference below reaches
    // that clock and not this local name, so it stays valid after the function returns. Declaring
    // it as a value here would break that.
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .templates = liveSourceOf(hub->liveActivityTemplates),
        .avatars = liveSourceOf(hub->liveAvatars),
        .modes = liveSourceOf(hub->liveModes),
        .bonuses = liveSourceOf(hub->liveBonuses),
        .selectedAvatar = liveSourceOf(hub->selectedAvatar),
        .isTemplateAccount =
            [hub] {
                // Having no account counts as not being a template account, so the result is true
                // only for a present account whose isTemplate() holds.
                const std::optional<Account> account = hub->currentAccount.currentValue();
                return account && account->isTemplate();
            },
        .now = [&clock] { return clock.dateTimeNow(); },
        .loadActivity = [activities](std::optional<QString> id) { return activities->activityFuture(std::move(id)); },
        .loadRule = [rules](std::optional<QString> id) { return rules->modeRuleFuture(std::move(id)); },
        .findPicture = [gallery](QString text) { return activityEditorFindPicture(gallery, std::move(text)); },
        .pickImage = [](QWidget* from, std::optional<QString> current,
                        QString search) -> QCoro::Task<std::optional<std::optional<QString>>> {
            // The slot is copied into the coroutine frame, so the callable survives the wait even
            // if the slot is refilled meanwhile. A coroutine lambda's captures live in the lambda
            // object and not in the frame; this one has none, so it doesn't matter how long that
            // object lives.
            auto picker = Openers::current().imagePicker;
            // An empty outer optional means there is no answer. It differs from a filled outer
            // optional around an empty inner one, which is an answer without a url, so the two
            // levels must be passed on unflattened.
            if (!picker) co_return std::nullopt;
            auto picking = picker(from, {.currentUrl = current, .searchText = search});
            std::optional<std::optional<QString>> picked = co_await std::move(picking);
            co_return picked;
        },
        .editSchedule = [](QWidget* from, const Activity& activity, const std::optional<ModeRule>& rule)
            -> QCoro::Task<std::optional<ActivityDialog::Schedule>> {
            // The activity and rule arrive as references and are used here only to start the
            // opener, before the first suspension. Code added after the co_await must not touch
            // them unless they are copied first.
            auto schedule = Openers::current().activitySchedule;
            // Without a filled slot the result is empty, so the editor has to cope with getting no
            // schedule back.
            if (!schedule) co_return std::nullopt;
            auto editing = schedule(from, activity, rule);
            std::optional<ActivityDialog::Schedule> edited = co_await std::move(editing);
            co_return edited;
        },
        .editReward =
            [&container](QWidget* from, Activity activity) {
                return ChooseBonusesRoutes::openManageReward(container, from, activity);
            },
        .chooseBonuses =
            [&container](QWidget* from, Activity activity) {
                return ChooseBonusesRoutes::openChooseBonuses(container, from, activity, false);
            },
        .editChecklist =
            [&container](QWidget* from, Activity activity) {
                // The sheet receives its own copy of the activity, so edits come back through the
                // returned optional and don't alter the editor's activity on the way. The tags
                // sheet below works alike.
                return ActivitySheetRoutes::openChecklist(container, from, std::move(activity));
            },
        .editTags =
            [&container](QWidget* from, Activity activity) {
                return ActivitySheetRoutes::openTags(container, from, std::move(activity));
            },
        .confirmDelete = [](QWidget* from) { return activityEditorConfirmDelete(from); },
        .deleteScheduled =
            [&container](QWidget* from, Activity occurrence, Activity parent, Avatar avatar) {
                // The dialog's dependencies are built anew each time it is opened. Keep the order
                // of occurrence and parent: both are of type Activity, so the compiler can't
                // notice a swap.
                return DeleteScheduledActivityDialog::open(from, deleteScheduledDialog(container),
                                                           std::move(occurrence), std::move(parent), std::move(avatar));
            },
        .showToast = [&container](const QString& text, ToastType type) { activityEditorToast(container, text, type); },
        .operations = operations(container),
    };
}

// The template editor shares the activity editor's pickers, sheets and toasts, but has its own
// save, delete and confirmation. Deleting and saving go straight to the template service, without
// the rule and log operations that the activity editor gets.
TemplateDialog::Dependencies ActivityEditorRoutes::templateDialog(GlobalsProvider& container) {
    // A whole set of activity dialog dependencies is built just to copy fields from it. The copies
    // don't depend on this local, which disappears on return.
    ActivityDialog::Dependencies shared = activityDialog(container);
    ActivityTemplateService* templates = &container.activityTemplateService();
    SelectedDependenciesService* hub = &container.selectedDependenciesService();
    // This is copied into openHelp by value, since the help is opened after this function has
    // returned.
    const LearningCardProgress progress = HomeCardsRoutes::learningCardProgress(container);
    const CorrectedClock& clock = container.timeService().clock();
    // now and timestamp are separate sources: the first reads dateTimeNow() of the corrected
    // clock, the second TimeService::now(). afterClose delays the given step by 100 milliseconds
    // through the event loop, so that step never runs inside the call that requests it.
    return {
        .facts = shared.facts,
        .templates = shared.templates,
        .avatars = shared.avatars,
        .now = [&clock] { return clock.dateTimeNow(); },
        .timestamp = [] { return TimeService::now(); },
        .newId = [] { return timeBasedUuid(TimeService::now().microsecondsSinceEpoch()); },
        .findPicture = shared.findPicture,
        .pickImage = shared.pickImage,
        .editSchedule = shared.editSchedule,
        .editReward = shared.editReward,
        .editChecklist = shared.editChecklist,
        .editTags = shared.editTags,
        .saveTemplate = [templates](
                            QString id,
                            ActivityTemplate item) { return templates->setAndWait(std::move(id), std::move(item)); },
        .deleteTemplate = [templates](QString id) { return templates->removeAndWait(std::move(id)); },
        .confirmDelete = [](QWidget* from) { return activityEditorConfirmTemplateDelete(from); },
        .openTemplate =
            [&container](QWidget* from, const ActivityTemplate& item) {
                // The task is dropped on purpose: a QCoro coroutine runs on without its task
                // object, and whether the second editor saved is of no interest here.
                auto opening = openTemplateEditor(container, from, item);
                (void)opening;
            },
        .openActivity =
            [](QWidget* from, const Activity& activity) {
                // The activity editor is reached through its slot, whereas the template editor
                // above is called directly. With an empty slot the request does nothing.
                if (auto editor = Openers::current().activityEditor) {
                    // The answer is ignored here too, so the template editor isn't told whether
                    // the activity was saved.
                    auto opening = editor(from, activity);
                    (void)opening;
                }
            },
        .afterClose = [](std::function<void()> next) { QTimer::singleShot(100, std::move(next)); },
        .showToast = shared.showToast,
        .helpTitle = [hub]() -> std::optional<QString> {
            // The title needs the card and a current account, the same two conditions that
            // openHelp tests. Keep both tests alike, or a title could be offered for help that
            // doesn't open.
            const std::optional<LearningCard> card = LearningCardsService::getCardById(u"2.1.1.1"_s);
            if (!card || !hub->currentAccount.currentValue()) return std::nullopt;
            return card->title.text();
        },
        .openHelp =
            [hub, progress](QWidget* from) {
                // Card and account are looked up again, because the account may have gone between
                // showing the title and opening the help.
                const std::optional<LearningCard> card = LearningCardsService::getCardById(u"2.1.1.1"_s);
                const std::optional<Account> account = hub->currentAccount.currentValue();
                if (!card || !account) return;
                // The sheet receives copies of nothing it must hand back: its result is dropped
                // and the editor doesn't wait for it to close.
                auto sheet = PopupStack::showInModalBottomSheet(
                    from, new StepsWidget(progress, *account, *card, LearningCardStatus::ACTIVE, 0));
                (void)sheet;
            },
    };
}

// This is a plain function that hands on the dialog's task, so awaiting it waits for the template
// dialog itself. The dependencies are built for each opening.
QCoro::Task<bool> ActivityEditorRoutes::openTemplateEditor(GlobalsProvider& container, QWidget* from,
                                                           const ActivityTemplate& item) {
    return TemplateDialog::open(from, templateDialog(container), item);
}

// Forwards the activity dialog's task in the same way; the slot filled below and the direct
// callers therefore get the same result.
QCoro::Task<bool> ActivityEditorRoutes::openActivityEditor(GlobalsProvider& container, QWidget* from,
                                                           const Activity& activity) {
    return ActivityDialog::open(from, activityDialog(container), activity);
}

// Both slots capture the container by reference, so it has to live as long as they can be called.
// Until this has run, openActivity of the template editor finds an empty slot and does nothing.
void ActivityEditorRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    // Filling the slot builds no dependencies. That happens at each opening, so services are
    // fetched from the container only when an editor is needed.
    openers.activityEditor = [&container](QWidget* from, const Activity& activity) {
        return openActivityEditor(container, from, activity);
    };
    openers.templateEditor = [&container](QWidget* from, const ActivityTemplate& item) {
        return openTemplateEditor(container, from, item);
    };
}
