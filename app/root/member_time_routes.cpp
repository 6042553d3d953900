/*
 * Gives three member tabs (base time, modes, and the modes of the per-child page) what they need
 * from the service container. For each tab one function collects live lists and callbacks into a
 * Dependencies value, and a make function passes that value to a new widget. Reads come from the
 * live lists of the selected-dependencies service, and writes go to the avatar and profile
 * services. The callbacks hold references to the container and its services, so these must outlive
 * the tabs. Links to other dialogs go through the opener registry, which is read again when the
 * user follows one.
 */
#include "app/root/member_time_routes.h"

#include "app/dialogs/user/avatar_allowance_time_dialog.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/root/learning_cards_routes.h"
#include "app/routing/openers.h"
#include "app/services/avatar_service.h"
#include "app/services/corrected_clock.h"
#include "app/services/learning_cards_service.h"
#include "app/services/profile_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/time_service.h"
#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

// The learning card about free and token time.
const QString kMemberTimeLearningCard = u"0.2"_s;

// Wraps each id as a Value, keeping the order, because the array operations in changeModeLinks
// take a ValueList. An empty input gives an empty list, though changeModeLinks skips the write in
// that case.
ValueList memberTimeSmartIds(const QStringList& ids) {
    ValueList list;
    for (const QString& id : ids) list.push_back(Value(id));
    return list;
}

// What the two tabs that link a member to modes (the settings sheet's and the member
// page's) take alike from the container: the lists, the clock, the linking, the toasts
// and the mode editor while one can open.
template <typename TabDependencies>
void memberTimeFillModeLinks(TabDependencies& dependencies, GlobalsProvider& container) {
    // Both Dependencies types must keep the same names for the fields filled here, or the template
    // stops compiling for one of them. Fields that belong to a single tab are set by the caller
    // afterwards.
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    ProfileService& profiles = container.profileService();
    const CorrectedClock& clock = container.timeService().clock();
    dependencies.modes = liveSourceOf(hub.liveModes);
    dependencies.avatars = liveSourceOf(hub.liveAvatars);
    // The local `clock` is itself a reference, so the lambda refers to the time service's clock
    // and stays valid after this function returns. The time is read on each call, not once when
    // the tab is built.
    dependencies.dateTimeNow = [&clock] { return clock.dateTimeNow(); };
    dependencies.now = [&clock] { return clock.now(); };
    dependencies.changeLinks = [&profiles](QString modeId, QStringList add, QStringList remove) {
        // The arguments are moved into the coroutine's own by-value parameters, so they stay alive
        // while a write is awaited.
        return MemberTimeRoutes::changeModeLinks(profiles, std::move(modeId), std::move(add), std::move(remove));
    };
    dependencies.showToast = [&container](const ToastOptions& toast) {
        TopToast::show(container.toastOverlay(), toast);
    };
    // The slot is tested twice. An empty slot here leaves openMode unset for this tab, even if the
    // editor is registered later; the test inside the lambda covers the state of the registry at
    // the time of the click.
    if (Openers::current().modeEditor)
        dependencies.openMode = [](QWidget* from, const QString& modeId) {
            if (const auto& open = Openers::current().modeEditor) open(from, modeId);
        };
}

// Stands in for the last-mode check when none is registered: it asks nothing and answers true.
QCoro::Task<bool> memberTimeNoCheck() { co_return true; }

// Opens the allowance dialog and translates its answer into the tab's own day type. Free and token
// seconds stay separate here; they are added up only when updateAllowance in baseTimeTab writes
// them. `day` is taken by value because this is a coroutine and may outlive the caller's string.
QCoro::Task<std::optional<MobileAvatarBaseTimeSettingsTab::DayAllowances>> memberTimeEditDay(QWidget* from,
                                                                                             qint64 freeSeconds,
                                                                                             qint64 tokenSeconds,
                                                                                             QString day) {
    auto asking = AvatarAllowanceTimeDialog::open(from, freeSeconds, tokenSeconds, std::move(day));
    const std::optional<AvatarAllowanceTimeDialog::Result> answer = co_await std::move(asking);
    std::optional<MobileAvatarBaseTimeSettingsTab::DayAllowances> days;
    // No answer from the dialog stays nullopt, while an answer without entries becomes a present
    // but empty list, so the caller can tell the two apart.
    if (answer) {
        days.emplace();
        for (const auto& entry : *answer) days->push_back({entry.day, entry.freeSeconds, entry.tokenSeconds});
    }
    co_return days;
}

}  // namespace

// Each write is awaited before the next one starts. With a mode linked to [a], adding b and
// removing a goes through [a, b] to [b]; the other order would pass through an empty list. The two
// writes are not one transaction: if the removal fails, the result is false but the added ids are
// already stored. With both lists empty nothing is written and the result is true. `profiles` is
// held by reference and must outlive the task.
QCoro::Task<bool> MemberTimeRoutes::changeModeLinks(ProfileService& profiles, QString modeId, QStringList add,
                                                    QStringList remove) {
    if (!add.isEmpty()) {
        auto adding =
            profiles.updateAndWait(modeId, ValueMap{{u"linkedSmartIds"_s, Value::arrayUnion(memberTimeSmartIds(add))}});
        if (!co_await std::move(adding)) co_return false;
    }
    if (!remove.isEmpty()) {
        auto removing = profiles.updateAndWait(
            modeId, ValueMap{{u"linkedSmartIds"_s, Value::arrayRemove(memberTimeSmartIds(remove))}});
        if (!co_await std::move(removing)) co_return false;
    }
    co_return true;
}

MobileAvatarBaseTimeSettingsTab::Dependencies MemberTimeRoutes::baseTimeTab(GlobalsProvider& container) {
    SelectedDependenciesService& hub = container.selectedDependenciesService();
    AvatarService& avatars = container.avatarService();
    MobileAvatarBaseTimeSettingsTab::Dependencies dependencies{
        .avatars = liveSourceOf(hub.liveAvatars),
        .updateAvatar = [&avatars](const QString& avatarId,
                                   platform::ValueMap fields) { avatars.update(avatarId, fields); },
        .updateAllowance =
            [&avatars](const QString& avatarId, MobileAvatarBaseTimeSettingsTab::DayAllowances days) {
                // The tab keeps free and token time apart, while the service is given free time
                // and the sum of both. A day with 3600 free and 1800 token seconds is passed on as
                // 3600 and 5400.
                std::vector<AvatarService::AllowanceDay> changes;
                for (const auto& day : days)
                    changes.push_back({day.day, day.freeSeconds, day.freeSeconds + day.tokenSeconds});
                // Not awaited: the cards change when the stored member comes back.
                auto writing = avatars.updateAllowanceDays(avatarId, std::move(changes));
                (void)writing;
            },
    };
    dependencies.editDay = [](QWidget* from, qint64 freeSeconds, qint64 tokenSeconds, QString day) {
        return memberTimeEditDay(from, freeSeconds, tokenSeconds, std::move(day));
    };
    // The link to the card is set only when the card exists; otherwise openLearningCard stays
    // unset.
    if (LearningCardsService::getCardById(kMemberTimeLearningCard)) {
        const LearningCardProgress progress = HomeCardsRoutes::learningCardProgress(container);
        // `progress` is captured by value, so the sheet gets the progress as it was when the tab
        // was built. The card and the account are looked up anew on each click, and if either is
        // missing nothing opens.
        dependencies.openLearningCard = [&hub, progress](QWidget* from) {
            const auto card = LearningCardsService::getCardById(kMemberTimeLearningCard);
            const auto account = hub.currentAccount.currentValue();
            if (!card || !account) return;
            auto sheet = PopupStack::showInModalBottomSheet(
                from, new StepsWidget(progress, *account, *card, LearningCardStatus::ACTIVE, 0));
            (void)sheet;
        };
    }
    return dependencies;
}

QWidget* MemberTimeRoutes::makeBaseTimeTab(GlobalsProvider& container, const QString& avatarId, QWidget* parent) {
    return new MobileAvatarBaseTimeSettingsTab(baseTimeTab(container), avatarId, parent);
}

MobileAvatarModesSettingsTab::Dependencies MemberTimeRoutes::modesTab(GlobalsProvider& container) {
    MobileAvatarModesSettingsTab::Dependencies dependencies;
    memberTimeFillModeLinks(dependencies, container);
    // When the tab is not inside a popup layer there is nothing to close, and the navigation still
    // takes place.
    dependencies.openModesPage = [&container](QWidget* from) {
        // The settings sheet closes before the page opens.
        if (BlurredPopup* layer = BlurredPopup::containing(from)) layer->finish();
        container.navigationService().navigateToModes();
    };
    return dependencies;
}

QWidget* MemberTimeRoutes::makeModesTab(GlobalsProvider& container, const QString& avatarId, QWidget* parent) {
    return new MobileAvatarModesSettingsTab(modesTab(container), avatarId, parent);
}

AvatarProfilesTab::Dependencies MemberTimeRoutes::avatarProfilesTab(GlobalsProvider& container) {
    AvatarProfilesTab::Dependencies dependencies;
    memberTimeFillModeLinks(dependencies, container);
    // The lambda is not a coroutine itself; it hands back the task of the check it calls. The
    // registry is read on each call, so a check registered after the tab was built is still used.
    dependencies.lastModeCheck = [](QWidget* from, const Profile& mode, const QString& avatarId) -> QCoro::Task<bool> {
        if (const auto& check = Openers::current().lastModeCheck)
            return check(from, mode, avatarId, LastModeAction::UNLINK);
        return memberTimeNoCheck();
    };
    return dependencies;
}

QWidget* MemberTimeRoutes::makeAvatarProfilesTab(GlobalsProvider& container, const platform::Value& avatarFilter,
                                                 QWidget* parent) {
    // The pair's first entry is the child; the kind of filter does not matter here.
    QString avatarId;
    // Accepts either a pair or a plain text: a list starting with "a1" and the text "a1" both give
    // "a1". An empty list, or a list whose first entry is not text, leaves the id empty, and the
    // tab is still created with that empty id.
    if (const ValueList* pair = avatarFilter.asList(); pair && !pair->empty()) {
        if (const QString* id = pair->front().asText()) avatarId = *id;
    } else if (const QString* id = avatarFilter.asText()) {
        avatarId = *id;
    }
    return new AvatarProfilesTab(avatarProfilesTab(container), avatarId, parent);
}
