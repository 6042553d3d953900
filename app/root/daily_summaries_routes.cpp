/*
 * Connects the table of daily summaries and the sheet showing one child's day to the services. The
 * page follows the hub through live sources and receives its rows from a stream; the preview
 * instead calls getters that read the hub at that moment, plus two queries by member and day. A
 * summary chosen on the page comes back through openPreview, which builds the preview and shows it
 * in a modal sheet. The lambdas refer to the container or its services, which must outlive both
 * widgets.
 */
#include "app/root/daily_summaries_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/activity_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/daily_summary_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/session_service.h"
#include "app/services/time_service.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"

DailySummariesScreenMobileWeb::Dependencies DailySummariesRoutes::dailySummariesPage(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    DailySummaryService& summaries = container.dailySummaryService();
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .facts = ScreenRoutes::accountFacts(container),
        .account = liveSourceOf(hub.currentAccount),
        .avatars = liveSourceOf(hub.liveAvatars),
        .now = [&clock] { return clock.now(); },
        .summaries =
            [&summaries](const CustomDateRange& range, qint64 limit,
                         DailySummariesScreenMobileWeb::OnSummaries onSummaries) {
                // What the stream call returns goes back to the page. The callback runs for failed
                // reads too: three records arrive as a list of three, a failure as an empty list,
                // so the page cannot tell a failure from a range without rows.
                return summaries.dailySummaryTableStream(
                    range, limit,
                    [onSummaries = std::move(onSummaries)](const record_query::Records<DailySummary>& read) {
                        // A failed read was logged by the service: no rows.
                        onSummaries(read ? *read : std::vector<DailySummary>());
                    });
            },
        .openPreview = [&container](QWidget* from,
                                    const DailySummary& summary) { openPreview(container, from, summary); },
        .table = ScreenRoutes::dataTable(container),
    };
}

DailySummaryPreview::Dependencies DailySummariesRoutes::preview(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    SessionService& sessions = container.sessionService();
    ActivityService& activities = container.activityService();
    // A list that has not arrived yet is given as an empty one, so the preview must cope with an
    // id it finds in no list. The account has no such fallback and is passed on as the hub holds
    // it.
    return {
        .account = [&hub] { return hub.currentAccount.currentValue(); },
        .avatars = [&hub] { return hub.liveAvatars.currentValue().value_or(std::vector<Avatar>()); },
        .modes = [&hub] { return hub.liveModes.currentValue().value_or(std::vector<Profile>()); },
        .devices = [&hub] { return hub.liveDevices.currentValue().value_or(std::vector<Device>()); },
        // The day runs up to the next local midnight, exclusive: its last second counts,
        // and a day a clock change shortens or lengthens keeps its length.
        .sessionsOfDay = [&sessions](QString avatarId,
                                     platform::Timestamp day) { return sessions.getByAvatarAndDay(avatarId, day); },
        .approvedOfDay = [&activities](QString avatarId,
                                       platform::Timestamp day) { return activities.approvedOnDay(avatarId, day); },
        .close =
            [](QWidget* preview) {
                // The layer is searched for at the moment of closing; a preview that sits in no
                // popup layer is left as it is.
                if (BlurredPopup* layer = BlurredPopup::containing(preview)) layer->finish();
            },
    };
}

// The request's arguments are ignored: the page opens the same way whatever they hold.
QWidget* DailySummariesRoutes::makeDailySummariesPage(GlobalsProvider& container, const platform::Value&,
                                                      QWidget* parent) {
    return new DailySummariesScreenMobileWeb(dailySummariesPage(container), parent);
}

void DailySummariesRoutes::openPreview(GlobalsProvider& container, QWidget* from, const DailySummary& summary) {
    auto* content = new DailySummaryPreview(preview(container), summary);
    guarded(from, PopupStack::showInModalBottomSheet(from, content), [](BlurredPopup::Result) {});
    // This has to follow the showing of the sheet, because before that the preview lies in no
    // layer and there would be nothing to set.
    if (BlurredPopup* layer = BlurredPopup::containing(content)) layer->setClosableByEscape(true);
}
