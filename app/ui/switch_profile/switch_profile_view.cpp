/*
 * Shows the panel in which a member's mode on a device is viewed or chosen. Subscriptions store
 * live data in members and end in updateListOfProfiles() or rebuild(). The former derives the
 * sorted allowances, the current mode and the time left once its required inputs are there; the
 * latter throws the widgets away and builds them anew from the members. A tap on a row only
 * changes the selection, while Apply goes through onTapMode(), which writes the change and closes
 * the panel on success. During that write busy_ blocks further taps and holds back redraws caused
 * by new data.
 */
#include "app/ui/switch_profile/switch_profile_view.h"

#include "app/enum/toast_type.h"
#include "app/enum/user_type.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/services/mode_rule_service.h"
#include "app/ui/switch_profile/mode_row_figures.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/panel_close_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/avatar_image_widget_new.h"
#include "app/widget/user_card/mode_selector_row_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"switch_mode"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// Plain text keeps markup characters in member or mode names from being interpreted. An empty name
// leaves the label without an object name.
QLabel* switchProfileText(const QString& text, const QString& name, int pixelSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!name.isEmpty()) label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}
}  // namespace

// Each source is optional, and one that is not set simply leaves its member as it was. The layout
// is created before the subscriptions because their callbacks lead to rebuild(), which adds to it.
// The closing rebuild() gives the panel content even if no data has arrived.
SwitchProfileView::SwitchProfileView(Dependencies dependencies, MobileSwitchProfileArgs args, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), args_(std::move(args)) {
    setObjectName(u"tid_switch_profile_view"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(16, 16, 16, 16);

    auto& d = dependencies_;
    if (d.isManager)
        subscriptions_.add(d.isManager([this](const std::optional<bool>& manager) {
            // An unknown role counts as not a manager. The flag affects only what is drawn, so a
            // redraw is enough and the list need not be derived again.
            isManager_ = manager.value_or(false);
            rebuild();
        }));
    if (d.avatars)
        subscriptions_.add(d.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // Missing data keeps the last known avatar. A list without this member does so too, as
            // targetAvatar_ is assigned only on a match.
            if (!avatars) return;
            for (const Avatar& avatar : *avatars)
                if (avatar.id == args_.avatarId) targetAvatar_ = avatar;
            updateListOfProfiles();
        }));
    if (d.balances)
        subscriptions_.add(d.balances([this](const std::optional<AvatarBalances>& balances) {
            if (!balances) return;
            // A member absent from the balances gets a default reward. That makes balance_
            // present, so updateListOfProfiles() does not go on waiting for it.
            balance_ = ActivityReward();
            for (const auto& [avatarId, reward] : *balances)
                if (avatarId == args_.avatarId) balance_ = reward;
            updateListOfProfiles();
        }));
    if (d.devices)
        subscriptions_.add(d.devices([this](const std::optional<std::vector<Device>>& devices) {
            // Unlike the avatar, the device is forgotten first, so one that has left the list is
            // passed on as no device.
            targetDevice_.reset();
            if (devices && args_.targetDeviceId)
                for (const Device& device : *devices)
                    if (device.id == *args_.targetDeviceId) targetDevice_ = device;
            updateListOfProfiles();
        }));
    if (d.modes)
        subscriptions_.add(d.modes([this](const std::optional<std::vector<Profile>>& modes) {
            if (!modes) return;
            modes_ = *modes;
            updateListOfProfiles();
        }));
    if (d.todaysSessions)
        subscriptions_.add(d.todaysSessions([this](const std::optional<std::vector<Session>>& sessions) {
            todaysSessions_.clear();
            if (sessions)
                for (const Session& session : *sessions)
                    if (session.avatarId == args_.avatarId) todaysSessions_.push_back(session);
            // Newest first. updateListOfProfiles() relies on this order when it takes the first
            // session of the device as its latest.
            std::stable_sort(todaysSessions_.begin(), todaysSessions_.end(),
                             [](const Session& a, const Session& b) { return b.updatedAt < a.updatedAt; });
            updateListOfProfiles();
        }));
    if (d.modeRules)
        subscriptions_.add(d.modeRules([this](const std::optional<std::vector<ModeRule>>& rules) {
            if (!rules) return;
            modeRules_ = ModeRuleService::filterByAvatarId(*rules, args_.avatarId);
            updateListOfProfiles();
        }));
    rebuild();
}

// The callbacks capture this and write to its members, so they are dropped while those members
// still exist.
SwitchProfileView::~SwitchProfileView() { subscriptions_.clear(); }

// Orders the modes in place. They are moved into pairs with their last session time, so that last
// is called once per mode and not in every comparison, then moved back. An unset last gives every
// mode an empty time.
void SwitchProfileView::sortAllowedModes(
    std::vector<ModeAllowance>& modes, const std::optional<QString>& currentModeId,
    const std::function<std::optional<platform::Timestamp>(const QString& modeId)>& last, const QDateTime& now) {
    std::vector<std::pair<ModeAllowance, std::optional<platform::Timestamp>>> keyed;
    keyed.reserve(modes.size());
    for (ModeAllowance& mode : modes) {
        // The id is copied out before the mode is moved away on the next line.
        const QString id = mode.profile().id.value_or(QString());
        keyed.emplace_back(std::move(mode), last ? last(id) : std::nullopt);
    }
    // The first rule that tells two modes apart decides: the current mode, the higher compareAt()
    // result, having a last session at all, the more recent session, and finally the display name
    // in descending order. The current mode thus leads even when it is blocked. Of two equally
    // available others, one last used at 10:00 precedes one used at 09:00, and both precede one
    // never used.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const bool aCurrent = currentModeId && a.first.profile().id == currentModeId;
        const bool bCurrent = currentModeId && b.first.profile().id == currentModeId;
        if (aCurrent != bCurrent) return aCurrent;
        const int byAvailability = a.first.compareAt(b.first, now);
        if (byAvailability != 0) return byAvailability > 0;
        if (a.second.has_value() != b.second.has_value()) return a.second.has_value();
        if (a.second && *a.second != *b.second) return *b.second < *a.second;
        return b.first.profile().displayName() < a.first.profile().displayName();
    });
    modes.clear();
    for (auto& [mode, lastSession] : keyed) modes.push_back(std::move(mode));
}

// View-only wins over the other cases, so members viewing their own modes also get that title,
// with their name in it.
QString SwitchProfileView::getOverlayTitle() const {
    const QString name = targetAvatar_ ? targetAvatar_->name : QString();
    if (args_.viewOnly) return StringExtensions::inject(loc(u"view_only_overlay_title"_s), name);
    if (args_.avatarId == args_.viewerAvatarId) return loc(u"choose_mode_mobile"_s);
    return StringExtensions::inject(loc(u"select_mode_for_mobile"_s), name);
}

qint64 SwitchProfileView::totalTimeUsed() const { return ModeRowFigures::timeUsed(todaysSessions_); }

// Derives all that the list shows from the stored data. It runs again after each update, so it
// must give a sound result whatever order the sources arrive in.
void SwitchProfileView::updateListOfProfiles() {
    // These four are required. Until they are all present, rebuild() shows a waiting label or the
    // spinner. Devices and sessions are not waited for: without them the list is computed with no
    // device and no time used.
    if (!targetAvatar_ || !modeRules_ || !modes_ || !balance_) {
        rebuild();
        return;
    }
    if (!todaysSessions_.empty() && args_.targetDeviceId) {
        const auto newest = std::find_if(todaysSessions_.begin(), todaysSessions_.end(),
                                         [&](const Session& s) { return s.deviceId == *args_.targetDeviceId; });
        // Only the newest session on the target device counts. If it is finished there is no
        // current mode, even when an older session there is still open. With no session for the
        // device, the previous value stays.
        if (newest != todaysSessions_.end())
            currentModeId_ = newest->finished ? std::nullopt : std::optional<QString>(newest->profileId);
        // Preselects the current mode only while nothing is selected, so a later update does not
        // override the user's choice.
        if (!selectedModeId_) selectedModeId_ = currentModeId_;
    }
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
    const std::vector<Activity> activities =
        dependencies_.currentActivities ? dependencies_.currentActivities(args_.avatarId) : std::vector<Activity>();
    std::vector<ModeAllowance> allowed = dependencies_.allowedModes
                                             ? dependencies_.allowedModes(args_.avatarId, targetDevice_, *modeRules_,
                                                                          *modes_, activities, todaysSessions_)
                                             : std::vector<ModeAllowance>();
    const QString avatarId = args_.avatarId;
    const auto last = dependencies_.lastModeSession;
    sortAllowedModes(
        allowed, currentModeId_, [&](const QString& modeId) { return last ? last(avatarId, modeId) : std::nullopt; },
        now);
    allowedModes_ = std::move(allowed);
    // Without a source the time left is zero in both parts, not unlimited.
    timeLeft_ = dependencies_.timeLeftToday
                    ? dependencies_.timeLeftToday(*targetAvatar_, todaysSessions_, balance_->tokens)
                    : ModeAllowance::TimeLeft{0, 0};

    // A sole mode is preselected when there is neither a choice nor a current mode. Setting
    // selectedModeId_ makes this condition false on later updates, so the toast and the automatic
    // write below are not repeated by each one.
    if (!args_.viewOnly && !selectedModeId_ && !currentModeId_ && allowedModes_->size() == 1 && !busy_) {
        const ModeAllowance& only = allowedModes_->front();
        selectedModeId_ = only.profile().id;
        // Only for an admin avatar, and only if the mode can be used now, is it applied without a
        // tap on Apply. Others find it selected and confirm it themselves.
        if (targetAvatar_->isAdmin() && only.isAvailableNow(timeLeft_, now)) {
            TopToast::show(
                TopToast::overlayFor(this),
                {.text = StringExtensions::inject(loc(u"auto_applying_mode_toast"_s), only.profile().displayName()),
                 .type = ToastType::INFO});
            // onTapMode() redraws the panel itself, so the return skips the rebuild below.
            onTapMode(selectedModeId_);
            return;
        }
    }
    // While a write runs the new data is stored but not drawn; the rebuild after a failed write
    // picks it up.
    if (!busy_) rebuild();
}

// Writes the chosen mode for the target device. A missing id or a write already under way makes it
// do nothing, so a double tap sends one command.
void SwitchProfileView::onTapMode(const std::optional<QString>& modeId) {
    if (!modeId || busy_) return;
    // Set before the rebuild, which reads it to disable the buttons and show Apply as busy.
    busy_ = true;
    rebuild();
    std::optional<Profile> mode;
    // The id is looked up again because the list may have been replaced since the row was tapped.
    // The profile is copied, so it does not depend on allowedModes_ staying unchanged.
    if (allowedModes_)
        for (const ModeAllowance& allowance : *allowedModes_)
            if (allowance.profile().id == modeId) mode = allowance.profile();
    // If the mode is no longer listed, or there is no device, avatar or write action, nothing is
    // sent. The flag is released first, so that the redraw enables the buttons again.
    if (!mode || !args_.targetDeviceId || !targetAvatar_ || !dependencies_.changeMode) {
        busy_ = false;
        rebuild();
        return;
    }
    const std::optional<Avatar> actor = dependencies_.selectedAvatar ? dependencies_.selectedAvatar() : std::nullopt;
    auto writing = dependencies_.changeMode(actor, args_.currentDeviceId.value_or(QString()), *targetAvatar_,
                                            *args_.targetDeviceId, *mode);
    // busy_ is cleared on both outcomes, otherwise a failed write would leave the panel locked.
    // The selection is kept, so Apply can be pressed again at once.
    guarded(this, std::move(writing), [this](bool stored) {
        busy_ = false;
        if (stored) {
            closePanel();
            return;
        }
        // The command was not stored: nothing will change, so the panel stays to try again.
        TopToast::show(TopToast::overlayFor(this), {.text = loc(u"change_mode_failed"_s), .type = ToastType::ERROR});
        rebuild();
    });
}

// Does nothing when the view is not inside a BlurredPopup.
void SwitchProfileView::closePanel() {
    if (BlurredPopup* panel = BlurredPopup::containing(this)) panel->finish();
}

// Replaces the whole content with one built from the members. State that must outlast a redraw,
// such as the selection, therefore belongs in the view and not in a child widget.
void SwitchProfileView::rebuild() {
    if (content_) {
        // It may be inside one of its buttons' handlers: out of the tree now, gone later.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    layout_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The title and the member's details below read the avatar, so nothing else is built before it
    // is known. The label has no visible text, only an accessible name.
    if (!targetAvatar_) {
        auto* waiting = switchProfileText(QString(), u"tid_switch_profile_waiting"_s, 14, false, content_);
        waiting->setAccessibleName(locText(u"global"_s, u"loading"_s));
        column->addWidget(waiting);
        return;
    }

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(switchProfileText(getOverlayTitle(), u"tid_switch_profile_title"_s, 20, true, content_), 1);
    if (args_.closable) {
        auto* close = new PanelCloseButton(u"switch_profile_close"_s, content_);
        connect(close, &QPushButton::clicked, this, [this] { closePanel(); });
        titleRow->addWidget(close);
    }
    column->addLayout(titleRow);

    // Members looking at their own modes see the time they have used today; anyone else sees whose
    // modes these are.
    if (args_.avatarId == args_.viewerAvatarId) {
        column->addWidget(switchProfileText(
            StringExtensions::inject(loc(u"total_time_used"_s), IntExtensions::formatSecondsToHm(totalTimeUsed())),
            u"tid_total_time_used"_s, 14, false, content_));
    } else {
        auto* who = new QHBoxLayout;
        who->addWidget(new AvatarImageWidgetNew({.avatar = targetAvatar_, .size = 48}, content_));
        auto* names = new QVBoxLayout;
        names->addWidget(switchProfileText(targetAvatar_->name, QString(), 16, true, content_));
        names->addWidget(
            switchProfileText(UserTypeExt::title(targetAvatar_->userType), QString(), 14, false, content_));
        who->addLayout(names, 1);
        column->addLayout(who);
    }
    auto* divider = new QFrame(content_);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    // The stretch factor gives the spare height to the body, which keeps the buttons at the
    // bottom.
    column->addWidget(buildBody(), 1);

    // View-only panels end here, with neither the warning nor the buttons.
    if (args_.viewOnly) return;
    const bool listed = allowedModes_ && !allowedModes_->empty();
    if (listed) {
        const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
        // The warning appears only when modes are listed and none can be used now. An empty list
        // already has its own message from buildBody().
        const bool anyAvailable = std::any_of(allowedModes_->begin(), allowedModes_->end(),
                                              [&](const ModeAllowance& m) { return m.isAvailableNow(timeLeft_, now); });
        if (!anyAvailable)
            column->addWidget(new WarningLabel({.testId = u"tid_blocked_modes_info"_s,
                                                .text = loc(u"blocked_modes_available_to_use_tooltip"_s),
                                                .color = KitColors::kPrimary},
                                               content_));
    }
    auto* bar = new QHBoxLayout;
    const bool self = args_.avatarId == args_.viewerAvatarId;
    // The key sets both the text and the test id: global::cancel on the member's own panel,
    // global::back on another's.
    const QString backKey = self ? u"cancel"_s : u"back"_s;
    auto* back = new ProgressButton({.testId = u"global::"_s + backKey,
                                     .onPressed = [this] { closePanel(); },
                                     .style = ButtonStyles::SECONDARY(),
                                     .text = locText(u"global"_s, backKey)},
                                    content_);
    // Locked during a write, so the panel is not left by this button before the outcome is known.
    back->setEnabled(!busy_);
    auto* apply = new ProgressButton({.testId = u"global::apply"_s,
                                      .onPressed = [this] { onTapMode(selectedModeId_); },
                                      .style = ButtonStyles::PRIMARY(),
                                      .text = locText(u"global"_s, u"apply"_s),
                                      .busy = busy_},
                                     content_);
    // Needs a selection, though not an available mode: a blocked mode can be selected and applied
    // too.
    apply->setEnabled(selectedModeId_.has_value() && !busy_);
    bar->addWidget(back);
    bar->addWidget(apply);
    column->addLayout(bar);
}

// Builds one of three bodies: a placeholder while the list has not been computed, a message when
// it is empty, or the scrollable rows. Its widgets are made as children of content_, so rebuild()
// must have created that first.
QWidget* SwitchProfileView::buildBody() {
    if (!allowedModes_) {
        auto* spinner = switchProfileText(QString(), u"tid_switch_profile_spinner"_s, 14, false, content_);
        spinner->setFixedSize(50, 50);
        return spinner;
    }
    if (allowedModes_->empty()) {
        auto* empty = new QWidget(content_);
        auto* column = new QVBoxLayout(empty);
        column->addWidget(switchProfileText(loc(u"no_modes_available_for_you"_s), u"tid_no_modes"_s, 16, true, empty));
        column->addWidget(switchProfileText(
            isManager_ ? loc(u"no_modes_available_for_you_parent"_s) : loc(u"no_modes_available_for_you_kid"_s),
            u"tid_no_modes_hint"_s, 14, false, empty));
        column->addStretch();
        return empty;
    }
    auto* scroll = new QScrollArea(content_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(16);
    // Read once, so that all rows are computed for the same moment.
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
    for (const ModeAllowance& allowance : *allowedModes_) {
        // A copy, since the tap handler can run after allowedModes_ has been replaced.
        const std::optional<QString> modeId = allowance.profile().id;
        std::function<void()> onTap;
        // In a view-only panel the handler stays empty, so a tap selects nothing.
        if (!args_.viewOnly)
            onTap = [this, modeId] {
                if (busy_) return;
                selectedModeId_ = modeId;
                // Queued because the handler runs inside a row that rebuild() discards; the redraw
                // waits until control is back in the event loop. With the view as context, the
                // call is dropped if the view is destroyed first.
                QMetaObject::invokeMethod(
                    this, [this] { rebuild(); }, Qt::QueuedConnection);
            };
        rows->addWidget(
            new ModeSelectorRowWidget({.mode = allowance.profile(),
                                       .figures = ModeRowFigures::compute(allowance, currentModeId_, timeLeft_, now),
                                       .onTap = std::move(onTap),
                                       .currentModeId = currentModeId_,
                                       .selectedModeId = selectedModeId_,
                                       .viewerIsManager = isManager_},
                                      list));
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    rows->addStretch();
    scroll->setWidget(list);
    return scroll;
}
