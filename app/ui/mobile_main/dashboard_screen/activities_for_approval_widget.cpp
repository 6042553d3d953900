/*
 * Shows today's activities that still need approval, on the frame inherited from ApprovalSideCard.
 * The live source delivers a list, setTodayActivities keeps the ones awaiting approval, and
 * replaceWaiting stores them in waiting_ and has the base rebuild its content when they changed.
 * The base then calls back: buildSingle for one activity, openAll when the counting card is
 * clicked. Rejecting runs as a task and ends in a toast, while approving is handed to a
 * dependency.
 */
#include "app/ui/mobile_main/dashboard_screen/activities_for_approval_widget.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/general_activity_card.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"activities_for_approval"_s;
// The page defaults to this card's own texts; the buttons pass "global" instead to share the
// general wording.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kApprovalActivitiesClock = 0xe8b5;   // schedule
constexpr char16_t kApprovalActivitiesReplay = 0xe042;  // replay

// The rejection with everything it needs held by the task, so the card may go while it runs.
QCoro::Task<std::optional<QString>> approvalActivitiesReject(
    decltype(ActivitiesForApprovalWidget::Dependencies::rejectActivity) rejectActivity, Activity activity,
    std::optional<Avatar> approver, std::vector<Avatar> avatars) {
    // The callable is a by-value parameter as well, because a lambda that is itself a coroutine
    // reads its captures through the function object, which therefore has to live until the
    // awaited task ends.
    auto rejecting = rejectActivity(std::move(activity), std::move(approver), std::move(avatars));
    const std::optional<QString> failure = co_await std::move(rejecting);
    co_return failure;
}

}  // namespace

ActivitiesForApprovalWidget::ActivitiesForApprovalWidget(Dependencies dependencies, QWidget* parent)
    : ApprovalSideCard({.color = KitColors::kApprovalPink,
                        .icon = kApprovalActivitiesClock,
                        .locPage = kLocPage,
                        .subtitleKey = u"dashboard_card_subtitle_new"_s},
                       parent),
      dependencies_(std::move(dependencies)) {
    // Without a source nothing is subscribed, and the card stays hidden as the base constructor
    // left it.
    if (dependencies_.todaysActivities)
        subscriptions_.add(dependencies_.todaysActivities([this](const std::optional<std::vector<Activity>>& list) {
            // No list yet is handled like an empty list, so the card takes no space in both cases.
            setTodayActivities(list.value_or(std::vector<Activity>()));
        }));
}

// The subscribed callback captures this, so it is dropped while the members it writes to still
// exist.
ActivitiesForApprovalWidget::~ActivitiesForApprovalWidget() { subscriptions_.clear(); }

// Filters by status and keeps the source's order. Of three activities with one awaiting approval,
// waiting_ ends up with that one and the base asks for the single card; with none, the card hides.
void ActivitiesForApprovalWidget::setTodayActivities(const std::vector<Activity>& activities) {
    std::vector<Activity> waiting;
    for (const Activity& activity : activities)
        if (activity.status == ActivityStatusEnum::approval_required) waiting.push_back(activity);
    replaceWaiting(waiting_, std::move(waiting));
}

// Passes the filter as a map with one entry, defaultStatusFilter, whose value is a list holding
// the name of approval_required. It is a list even though there is one status.
void ActivitiesForApprovalWidget::openAll() {
    if (!dependencies_.navigateToActivities) return;
    platform::ValueList statuses;
    statuses.push_back(platform::Value(enumName(ActivityStatusEnum::approval_required)));
    platform::ValueMap arguments;
    arguments.insert(u"defaultStatusFilter"_s, platform::Value(std::move(statuses)));
    dependencies_.navigateToActivities(platform::Value(std::move(arguments)));
}

void ActivitiesForApprovalWidget::reject(const Activity& activity, const std::vector<Avatar>& avatars) {
    if (!dependencies_.rejectActivity) return;
    // The approver is read at the moment of the press, not when the card is built, so a change of
    // the selected avatar in between is taken into account.
    const std::optional<Avatar> approver = dependencies_.selectedAvatar ? dependencies_.selectedAvatar() : std::nullopt;
    // Copied because the activity reference belongs to the button's handler, which can be gone by
    // the time the answer arrives and the toast needs the name.
    const QString name = activity.instance.name;
    guarded(this, approvalActivitiesReject(dependencies_.rejectActivity, activity, approver, avatars),
            [this, name](const std::optional<QString>& failure) {
                if (!dependencies_.showToast) return;
                // Told only after the service answered; its failure text stays in the log.
                if (failure)
                    dependencies_.showToast(locText(u"activity_mobile_widget"_s, u"activity_not_rejected"_s),
                                            ToastType::ERROR);
                else
                    dependencies_.showToast(
                        locText(u"activity_mobile_widget"_s, u"activity_rejected_new"_s).replace(u"{}"_s, name),
                        ToastType::SUCCESS);
            });
}

QWidget* ActivitiesForApprovalWidget::buildSingle() {
    // front() is valid here: replaceWaiting fills waiting_ before it calls rebuild, and rebuild
    // calls this method for a count of exactly one.
    const Activity& activity = waiting_.front();
    const std::vector<Avatar> avatars = dependencies_.avatars ? dependencies_.avatars() : std::vector<Avatar>();
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // This local variable hides the method of the same name, hence this->reject in the handler.
    // The handler holds its own copies of the activity and avatars, since waiting_ may be replaced
    // while the button exists.
    auto* reject = new ProgressButton({.testId = u"tid_approval_activity_reject"_s,
                                       .onPressed = [this, activity, avatars] { this->reject(activity, avatars); },
                                       .style = ButtonStyles::WARNING(),
                                       .text = loc(u"reject"_s, u"global"_s),
                                       .icon = kApprovalActivitiesReplay,
                                       .height = 36},
                                      actions);
    // A missing dependency leaves the button visible but disabled; the approve button follows the
    // same rule.
    reject->setEnabled(bool(dependencies_.rejectActivity));
    auto* approve = new ProgressButton({.testId = u"tid_approval_activity_approve"_s,
                                        .onPressed =
                                            [this, activity] {
                                                if (dependencies_.approveActivity)
                                                    dependencies_.approveActivity(this, activity);
                                            },
                                        .style = ButtonStyles::PINK(),
                                        .text = loc(u"approve"_s, u"global"_s),
                                        .icon = kApprovalActivitiesClock,
                                        .height = 36},
                                       actions);
    approve->setEnabled(bool(dependencies_.approveActivity));
    // Equal stretch factors give both buttons the same share of the row.
    row->addWidget(reject, 1);
    row->addWidget(approve, 1);
    // Parented to this frame as the base asks, since the base adds the card to its layout and
    // deletes it on the next rebuild.
    auto* card = new GeneralActivityCard(activity, avatars, actions, this);
    return card;
}
