/*
 * Prepares the two dialogs for adding an activity and fills their opener slots. Both share the
 * query for recently created activities and the helper that opens the full editor through its
 * slot. The second dialog can also store an activity directly, preview it and choose bonuses, and
 * its untyped result is translated in fillOpeners() into either a chosen activity or a note that
 * the editor saved.
 */
#include "app/root/add_activity_routes.h"

#include "app/extensions/custom_date_range.h"
#include "app/main/globals_provider.h"
#include "app/root/preview_activity_routes.h"
#include "app/root/screen_routes.h"
#include "app/routing/openers.h"
#include "app/services/activity_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/utils/time_uuid.h"
#include "app/widget/overlay/top_styled_toast.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

using AddActivityOnActivities = std::function<void(const std::vector<Activity>&)>;

// Returns the query as a function, so nothing is subscribed until a dialog calls it. The
// subscription it returns is the caller's to hold.
std::function<platform::Subscription(const QString&, AddActivityOnActivities)> addActivityRecentQuery(
    GlobalsProvider& container) {
    ActivityService& activities = container.activityService();
    const CorrectedClock& clock = container.timeService().clock();
    return [&activities, &clock](const QString& creatorId, AddActivityOnActivities onActivities) {
        // The range is worked out when the query starts, from the corrected clock. It isn't moved
        // forward while that subscription runs.
        const auto range = CustomDateRange::fromSelectionType(DateSelectionType::last_30_days, clock.now());
        return activities.activitiesCreatedBy(
            creatorId, *range, [onActivities = std::move(onActivities)](const ActivityService::Activities& found) {
                onActivities(found);
            });
    };
}

// The editor through its slot, read when it is opened: it is filled by the roots.
QCoro::Task<bool> addActivityOpenEditor(QWidget* from, Activity activity) {
    // The slot's callable is copied into the coroutine frame and lives there until the editor
    // closes. The activity is a by-value parameter for the same reason: the editor is given a
    // reference to it.
    const auto editor = Openers::current().activityEditor;
    // No editor in the slot is reported as not saved.
    if (!editor) co_return false;
    auto editing = editor(from, activity);
    const bool saved = co_await std::move(editing);
    co_return saved;
}

}  // namespace

CreateActivityDialog::Dependencies AddActivityRoutes::createActivity(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .avatars = liveSourceOf(hub.liveAvatars),
        .templates = liveSourceOf(hub.liveActivityTemplates),
        .selectedAvatarId = [&hub]() -> std::optional<QString> {
            // The id is copied out of the avatar, so the caller holds nothing that changes with
            // the selection.
            const std::optional<Avatar>& selected = hub.selectedAvatar.currentValue();
            if (!selected) return std::nullopt;
            return selected->id;
        },
        .activitiesCreatedBy = addActivityRecentQuery(container),
        .currentActivities = [&hub](const std::optional<QString>& avatarId) { return hub.currentActivities(avatarId); },
        .now = [&clock] { return clock.dateTimeNow(); },
        .newTimeBasedId = [&clock] { return timeBasedUuid(clock.now().microsecondsSinceEpoch()); },
        .openEditor = [](QWidget* from, const Activity& activity) { return addActivityOpenEditor(from, activity); },
    };
}

CreateActivityChildStyleDialog::Dependencies AddActivityRoutes::chooseActivity(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ActivityService& activities = container.activityService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .avatars = liveSourceOf(hub.liveAvatars),
        .templates = liveSourceOf(hub.liveActivityTemplates),
        .activitiesCreatedBy = addActivityRecentQuery(container),
        .currentActivities = [&hub](const std::optional<QString>& avatarId) { return hub.currentActivities(avatarId); },
        .now = [&clock] { return clock.dateTimeNow(); },
        .newTimeBasedId = [&clock] { return timeBasedUuid(clock.now().microsecondsSinceEpoch()); },
        .addActivity =
            [&activities](Activity activity) {
                // The id is copied before the activity is moved. Reading activity.id inside the
                // same call could find it already moved from, as the order of evaluating arguments
                // isn't fixed.
                const std::optional<QString> id = activity.id;
                return activities.set(id, std::move(activity));
            },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
        .makePreview = [&container](const Activity& activity, QWidget* actions, QWidget* parent) -> QWidget* {
            // The preview without its assignee row, the two choices under it.
            auto* holder = new QWidget(parent);
            holder->setObjectName(u"tid_choose_activity_preview"_s);
            auto* column = new QVBoxLayout(holder);
            // Without margins the preview fills the holder to its edges.
            column->setContentsMargins(0, 0, 0, 0);
            // The two choices take the place of the preview's own foot and head actions.
            auto* preview = new MobilePreviewActivity(PreviewActivityRoutes::previewActivity(container),
                                                      {.activity = activity,
                                                       .actionsBuilder =
                                                           [actions](QWidget* bar) {
                                                               // Reparenting hands the widget to the bar, which
                                                               // deletes it from then on. Qt also hides a widget
                                                               // when its parent changes, so it relies on being
                                                               // shown again with the bar's layout.
                                                               actions->setParent(bar);
                                                               return actions;
                                                           },
                                                       .showAssignees = false},
                                                      holder);
            // The layer is searched for when closing is requested, since the holder may not yet
            // sit in one while it is being built. Passing the holder as context ends the
            // connection when it is destroyed.
            QObject::connect(preview, &MobilePreviewActivity::closeRequested, holder, [holder] {
                if (BlurredPopup* layer = BlurredPopup::containing(holder)) layer->finish();
            });
            // The stretch of 1 gives the preview the spare height.
            column->addWidget(preview, 1);
            return holder;
        },
        .chooseBonuses = [](QWidget* from, const Activity& activity,
                            bool save) -> QCoro::Task<std::optional<Activity>> {
            const auto chooser = Openers::current().chooseBonuses;
            if (!chooser) co_return std::nullopt;
            // The parameter is a reference that may not outlast the wait, so the chooser gets a
            // copy kept in the coroutine frame.
            const Activity shown = activity;
            auto choosing = chooser(from, shown, save);
            std::optional<Activity> answer = co_await std::move(choosing);
            co_return answer;
        },
        .openEditor = [](QWidget* from, const Activity& activity) { return addActivityOpenEditor(from, activity); },
    };
}

void AddActivityRoutes::fillOpeners(Openers& openers, GlobalsProvider& container) {
    openers.createActivity = [&container](QWidget* from, const std::optional<QString>& avatarId) {
        // The dialog runs on without its task; this slot reports no result.
        auto showing = CreateActivityDialog::open(from, createActivity(container), avatarId);
        (void)showing;
    };
    openers.chooseActivity =
        [&container](QWidget* from, const QString& avatarId) -> QCoro::Task<std::optional<Openers::ChosenActivity>> {
        // The container is used before the first suspension only, so the lambda's capture isn't
        // needed after the wait.
        auto showing = CreateActivityChildStyleDialog::open(from, chooseActivity(container), avatarId);
        const std::optional<QVariant> result = co_await std::move(showing);
        if (!result) co_return std::nullopt;
        // The exact type is compared because canConvert() alone would also accept a value that
        // merely converts to an Activity.
        if (result->canConvert<Activity>() && result->metaType() == QMetaType::fromType<Activity>())
            co_return Openers::ChosenActivity{.activity = result->value<Activity>()};
        // The type test matters here as well: toBool() turns an int of 1 into true, which would
        // pass for a saved editor.
        if (result->metaType() == QMetaType::fromType<bool>() && result->toBool())
            co_return Openers::ChosenActivity{.editorSaved = true};
        // A bool of false or a value of another type counts as nothing chosen, like a dialog
        // closed without a result.
        co_return std::nullopt;
    };
}
