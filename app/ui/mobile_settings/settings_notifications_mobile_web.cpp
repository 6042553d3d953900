/*
 * Shows one avatar's notification settings as cards of switches, durations and a pause date, and
 * writes each change back as it is made. Three subscriptions (box, users, avatars) feed the cached
 * state and each delivery ends in refresh(), which shows the spinner until both the avatar and its
 * user are known. refresh() builds the cards when needed and then fills them from the cache. An
 * edit goes the other way, through changeUserField() or changeWarning() to an injected writer and
 * then to a toast. Edits don't touch the cached user or avatar; those change only when a source
 * delivers again.
 */
#include "app/ui/mobile_settings/settings_notifications_mobile_web.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/date_time_field.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/guarded.h"
#include "app/widget/panels/rounded_box.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

QString noticesText(const QString& page, const QString& key) { return locText(page, key); }
QString noticesSettingsText(const QString& key) { return locText(u"notification_settings"_s, key); }

// The stored value of a dotted key of the user, for the switches.
bool noticesFlag(const User& user, const QString& key) {
    // The strings must match the keys given to makeSwitch() exactly, since the same key is used
    // for reading here and for writing in changeUserField(). A key without a branch reads as off,
    // so a new switch needs a line here as well, or refresh() will always show it off.
    if (key == u"sessionNotificationsSettings.sessionStartNotify")
        return user.sessionNotificationsSettings.sessionStartNotify;
    if (key == u"sessionNotificationsSettings.startUsingTokensNotify")
        return user.sessionNotificationsSettings.startUsingTokensNotify;
    if (key == u"notificationsToReceive.illegalUsageNotify") return user.notificationsToReceive.illegalUsageNotify;
    if (key == u"notificationsToReceive.tamperingDetectNotify")
        return user.notificationsToReceive.tamperingDetectNotify;
    if (key == u"notificationsToReceive.deviceOfflineNotify") return user.notificationsToReceive.deviceOfflineNotify;
    if (key == u"notificationsToGenerate.illegalUsageNotify") return user.notificationsToGenerate.illegalUsageNotify;
    if (key == u"notificationsToGenerate.tamperingDetectNotify")
        return user.notificationsToGenerate.tamperingDetectNotify;
    if (key == u"notificationsToGenerate.deviceOfflineNotify") return user.notificationsToGenerate.deviceOfflineNotify;
    if (key == u"emailNotificationSettings.dailySummary") return user.emailNotificationSettings.dailySummary;
    if (key == u"emailNotificationSettings.unhealthyDevices") return user.emailNotificationSettings.unhealthyDevices;
    return false;
}

}  // namespace

SettingsNotificationsMobileWeb::SettingsNotificationsMobileWeb(Dependencies dependencies, QString avatarId,
                                                               QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_avatar_notifications_tab"_s);
    // The stack and spinner are made before any subscription, because each callback ends in
    // refresh(), which uses both.
    stack_ = new QStackedLayout(this);
    spinner_ = new QWidget(this);
    auto* waitingColumn = new QVBoxLayout(spinner_);
    QLabel* spinner = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, spinner_);
    spinner->setObjectName(u"tid_avatar_notifications_spinner"_s);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(spinner_);
    stack_->setCurrentWidget(spinner_);

    // Each source is optional and is tested first, since calling an empty std::function throws.
    // Without users or avatars the view stays on the spinner; without hasBox the box rows stay
    // hidden.
    if (dependencies_.hasBox)
        subscriptions_.add(dependencies_.hasBox([this](const std::optional<bool>& box) {
            // An unknown box state counts as no box.
            hasBox_ = box.value_or(false);
            refresh();
        }));
    if (dependencies_.users)
        subscriptions_.add(
            dependencies_.users([this](const std::optional<std::vector<User>>& users) { setUsers(users); }));
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { setAvatars(avatars); }));
}

// The callbacks capture this, so they are dropped before the members they write to are destroyed.
SettingsNotificationsMobileWeb::~SettingsNotificationsMobileWeb() { subscriptions_.clear(); }

// Caches a copy of the avatar with avatarId_. It is reset first, so a missing list or an avatar no
// longer in it brings the spinner back instead of leaving old values on show.
void SettingsNotificationsMobileWeb::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    avatar_.reset();
    if (avatars)
        for (const Avatar& avatar : *avatars)
            if (avatar.id == avatarId_) avatar_ = avatar;
    // The user is found through the avatar's userId, so a new avatar means a new lookup before the
    // refresh.
    pickUser();
    refresh();
}

void SettingsNotificationsMobileWeb::setUsers(const std::optional<std::vector<User>>& users) {
    // The whole list is kept, not just the match, because the users may arrive before the avatar
    // that says which one is wanted.
    users_ = users;
    pickUser();
    refresh();
}

// Joins the two cached lists: it needs both the avatar and the users, and leaves user_ empty while
// either is missing or no id matches. Both setters call it, so the order in which the sources
// deliver doesn't matter.
void SettingsNotificationsMobileWeb::pickUser() {
    user_.reset();
    if (!avatar_ || !users_) return;
    for (const User& user : *users_)
        if (user.id == avatar_->userId) user_ = user;
}

// Gives the pause end only while it lies in the future. With the clock at 10:00, an end of 10:01
// is returned, while 10:00 or 09:59 gives nothing, so a pause that has run out is shown as none.
// Without a clock nothing is returned.
std::optional<platform::Timestamp> SettingsNotificationsMobileWeb::shownPause(
    const std::optional<platform::Timestamp>& until) const {
    if (!until || !dependencies_.now) return std::nullopt;
    if (*until > dependencies_.now()) return until;
    return std::nullopt;
}

// Returns a titled card and hands back its column through rows, with the title already in it. The
// caller adds the card to the page and further controls to rows; rows->parentWidget() is then the
// card itself, which build() uses as the parent of those controls.
QWidget* SettingsNotificationsMobileWeb::makeCard(const QString& id, const QString& title, QWidget* parent,
                                                  QVBoxLayout** rows) {
    auto* card = new RoundedBox(parent);
    card->setObjectName(id);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(4);
    column->addWidget(TextT(
        std::nullopt, title,
        TextStyle{.color = KitColors::kText, .fontSize = 16, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
        card));
    *rows = column;
    return card;
}

// Ties one switch to one dotted key in both directions: the handler writes to the key, and the
// entry in switches_ lets refresh() read it back. The row is not placed in a layout here; the
// caller does that.
SwitchTextField* SettingsNotificationsMobileWeb::makeSwitch(const QString& id, const QString& label,
                                                            const QString& tooltip, const QString& key,
                                                            QWidget* parent) {
    auto* row = new SwitchTextField(
        {.onChanged = [this, key](bool value) { changeUserField(key, value); },
         .label = label,
         .labelStyle =
             TextStyle{
                 .color = KitColors::kText, .fontSize = 14, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
         .tooltip = tooltip},
        parent);
    // The plain id goes to the switch inside, and the row around it gets the same id with "_row",
    // so the two can be found separately.
    row->setObjectName(id + u"_row"_s);
    row->switchField()->setObjectName(id);
    row->switchField()->setAccessibleName(label);
    switches_.emplace_back(row, key);
    return row;
}

// Makes the cards anew for the avatar's role and leaves them unfilled; refresh() sets the values
// afterwards. avatar_ must be set, as it is read without a test.
void SettingsNotificationsMobileWeb::build() {
    if (content_) {
        // deleteLater() only destroys the old page once control is back in the event loop, so it
        // is taken out of the stack at once.
        stack_->removeWidget(content_);
        content_->deleteLater();
    }
    // These point into the page just discarded and must be emptied before new controls are added.
    // The single pointers also tell refresh() which controls exist, since interval_ and
    // offlineDelay_ are each made for one role only.
    switches_.clear();
    boxRows_.clear();
    warning_ = interval_ = offlineDelay_ = nullptr;
    pause_ = nullptr;
    const bool parentView = avatar_->isAdmin();
    // Remembered so that refresh() can tell when the role has changed and the cards no longer fit.
    builtForParent_ = parentView;

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    QVBoxLayout* rows = nullptr;
    column->addWidget(makeCard(u"tid_session_notifications_card"_s,
                               noticesText(u"page_user"_s, u"session_notifications"_s), page, &rows));
    QWidget* card = rows->parentWidget();
    rows->addWidget(makeSwitch(u"session_start_notification_incoming"_s,
                               noticesText(u"page_user"_s, u"notify_on_session_start"_s),
                               noticesText(u"page_user"_s, u"tooltip_notify_on_session_start"_s),
                               u"sessionNotificationsSettings.sessionStartNotify"_s, card));
    rows->addWidget(makeSwitch(u"session_tokens_used_notification_incoming"_s,
                               noticesText(u"page_user"_s, u"notify_when_tokens_used"_s),
                               noticesText(u"page_user"_s, u"tooltip_notify_when_tokens_used"_s),
                               u"sessionNotificationsSettings.startUsingTokensNotify"_s, card));
    warning_ = new DurationField({.label = noticesText(u"page_user"_s, u"notify_before_time_runs_out"_s),
                                  .tooltip = noticesText(u"global"_s, u"alert_min_tooltip"_s),
                                  .onChanged = [this](qint64 seconds) { changeWarning(seconds); },
                                  .validator = [](qint64 seconds) -> std::optional<QString> {
                                      // The limit itself is accepted and only larger values are
                                      // refused; an empty result means valid. changeWarning()
                                      // checks the same limit again before writing.
                                      if (seconds > kMaxWarningSeconds)
                                          return noticesText(u"global"_s, u"max_one_hour"_s);
                                      return std::nullopt;
                                  }},
                                 card);
    warning_->setObjectName(u"alert_minutes"_s);
    rows->addWidget(warning_);
    QLabel* explainer = TextT(u"tid_alert_min_explainer"_s, noticesText(u"page_modes_view"_s, u"alert_min_explainer"_s),
                              TextStyle{.color = KitColors::kText, .fontSize = 13}, card);
    explainer->setWordWrap(true);
    explainer->setMargin(10);
    // A child widget doesn't paint its palette's window colour by default, so without this the
    // tint set below would not show.
    explainer->setAutoFillBackground(true);
    QPalette palette = explainer->palette();
    palette.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kPrimary, 0.08));
    explainer->setPalette(palette);
    rows->addWidget(explainer);

    // The role picks the settings group, the id endings and the tooltip variant for the second
    // card. For an admin the first switch is "disallowed_usage_occurs_incoming" and writes
    // "notificationsToReceive.illegalUsageNotify"; otherwise it is
    // "disallowed_usage_occurs_out_coming", writes "notificationsToGenerate.illegalUsageNotify"
    // and takes the "_generate" tooltip.
    const QString side = parentView ? u"notificationsToReceive"_s : u"notificationsToGenerate"_s;
    const QString suffix = parentView ? u"_incoming"_s : u"_out_coming"_s;
    const QString generate = parentView ? QString() : u"_generate"_s;
    column->addWidget(
        makeCard(parentView ? u"tid_incoming_notifications_card"_s : u"tid_outgoing_notifications_card"_s,
                 noticesSettingsText(parentView ? u"title_incoming_settings"_s : u"title_outcoming_notifications"_s),
                 page, &rows));
    card = rows->parentWidget();
    rows->addWidget(makeSwitch(u"disallowed_usage_occurs"_s + suffix, noticesSettingsText(u"disallowed_usage_occurs"_s),
                               noticesSettingsText(u"tooltip_disallowed_usage_occurs"_s + generate),
                               side + u".illegalUsageNotify"_s, card));
    SwitchTextField* tampering =
        makeSwitch(u"label_user_devices_tampering_detected"_s + suffix,
                   noticesText(u"page_device_view"_s, u"label_user_devices_tampering_detected"_s),
                   noticesSettingsText(u"tooltip_device_tampering_detected"_s + generate),
                   side + u".tamperingDetectNotify"_s, card);
    // Listed separately so that refresh() can hide this row when there is no box.
    boxRows_.push_back(tampering);
    rows->addWidget(tampering);
    rows->addWidget(makeSwitch(u"used_devices_offline"_s + suffix, noticesSettingsText(u"used_devices_offline"_s),
                               noticesSettingsText(u"tooltip_devices_offline"_s + generate),
                               side + u".deviceOfflineNotify"_s, card));
    if (parentView) {
        interval_ = new DurationField({.label = noticesSettingsText(u"device_notification_interval"_s),
                                       .tooltip = noticesSettingsText(u"tooltip_notifications_interval"_s),
                                       .onChanged =
                                           [this](qint64 seconds) {
                                               // Sent as a double, and refresh() truncates the
                                               // stored number when reading it back.
                                               changeUserField(u"notificationsIntervalSeconds"_s,
                                                               Value(static_cast<double>(seconds)));
                                           }},
                                      card);
        interval_->setObjectName(u"warning_notification_interval"_s);
        rows->addWidget(interval_);
    } else {
        offlineDelay_ = new DurationField(
            {.label = noticesSettingsText(u"device_offline_notification_delay"_s),
             .tooltip = noticesSettingsText(u"tooltip_offline_notification_delay_generate"_s),
             .onChanged =
                 [this](qint64 seconds) {
                     changeUserField(u"notificationsToGenerate.deviceOfflineNotificationDelay"_s, Value(seconds));
                 }},
            card);
        offlineDelay_->setObjectName(u"device_offline_notification_delay"_s);
        rows->addWidget(offlineDelay_);
    }
    // The field's own clock sets the selectable range, from now to 365 days ahead, with the
    // system's UTC time as fallback. It is read once per build, so a plain refresh() doesn't move
    // the range. shownPause() uses the view's separate clock.
    const QDateTime now = dependencies_.fields.now ? dependencies_.fields.now() : QDateTime::currentDateTimeUtc();
    pause_ = new DateTimeField(
        dependencies_.fields,
        {.id = parentView ? u"pause_devices_notification_incoming"_s : u"pause_devices_notification_out_coming"_s,
         .label = noticesSettingsText(parentView ? u"txt_pause_incoming_notifications_until"_s
                                                 : u"txt_pause_outcoming_notifications_until"_s),
         .onChanged =
             [this, side](const platform::Timestamp& until) {
                 // side is captured by value because the handler runs long after build() has
                 // returned.
                 changeUserField(side + u".suppressNotificationsUntil"_s, Value(until));
             },
         .firstDate = platform::Timestamp::fromDateTime(now),
         .lastDate = platform::Timestamp::fromDateTime(now.addDays(365))},
        card);
    pause_->setObjectName(parentView ? u"pause_devices_notification_incoming"_s
                                     : u"pause_devices_notification_out_coming"_s);
    pause_->setToolTip(noticesSettingsText(u"tooltip_pause_notifications_until"_s + generate));
    rows->addWidget(pause_);

    if (parentView) {
        column->addWidget(
            makeCard(u"tid_email_notifications_card"_s, noticesSettingsText(u"title_email_settings"_s), page, &rows));
        card = rows->parentWidget();
        rows->addWidget(makeSwitch(u"daily_summary_switcher"_s, noticesSettingsText(u"daily_summary"_s),
                                   noticesSettingsText(u"tooltip_daily_summary"_s),
                                   u"emailNotificationSettings.dailySummary"_s, card));
        rows->addWidget(makeSwitch(u"unhealthy_devices_switcher"_s, noticesSettingsText(u"unhealthy_devices"_s),
                                   noticesSettingsText(u"tooltip_unhealthy_devices"_s),
                                   u"emailNotificationSettings.unhealthyDevices"_s, card));
    }
    // Takes up the spare height, so that the cards keep to the top of a tall window.
    column->addStretch(1);
    scroll->setWidget(page);
    content_ = scroll;
    // Added but not yet made current: refresh() switches to it after the values are in.
    stack_->addWidget(scroll);
}

// Brings the view in line with the cached state and may be called at any time, in any order of
// deliveries. It returns to the spinner whenever the avatar or user is missing, but keeps the
// built page for later.
void SettingsNotificationsMobileWeb::refresh() {
    if (!avatar_ || !user_) {
        stack_->setCurrentWidget(spinner_);
        return;
    }
    // The page is rebuilt only the first time or when the role changes; other updates reuse the
    // existing controls and just set their values.
    if (!content_ || builtForParent_ != avatar_->isAdmin()) build();
    const User& user = *user_;
    for (auto& [row, key] : switches_) row->setValue(noticesFlag(user, key));
    for (QWidget* row : boxRows_) row->setVisible(hasBox_);
    if (warning_) {
        // The field has room for one value while allowances are kept by weekday, so Monday's is
        // the one shown.
        warning_->setSeconds(avatar_->allowances.ofWeekday(Qt::Monday).warningSeconds);
    }
    // The stored interval can have a fraction, which is cut off and not rounded: 90.7 shows as 90
    // seconds.
    if (interval_) interval_->setSeconds(static_cast<qint64>(std::trunc(user.notificationsIntervalSeconds)));
    if (offlineDelay_) {
        offlineDelay_->setSeconds(user.notificationsToGenerate.deviceOfflineNotificationDelay);
        // The delay is only of use while offline notices are on, so its field follows that
        // switch's stored value.
        offlineDelay_->setVisible(user.notificationsToGenerate.deviceOfflineNotify);
    }
    if (pause_) {
        // Must be the same group that build() chose for writing, or the field would show one pause
        // and change another.
        const NotificationSettings& side =
            avatar_->isAdmin() ? user.notificationsToReceive : user.notificationsToGenerate;
        pause_->setValue(shownPause(side.suppressNotificationsUntil));
    }
    stack_->setCurrentWidget(content_);
}

// Runs a write and reports its result in a toast. The test for showToast sits inside the callback,
// so a view without toasts still hands its writes on.
void SettingsNotificationsMobileWeb::confirm(QCoro::Task<bool> writing) {
    guarded(this, std::move(writing), [this](bool stored) {
        if (!dependencies_.showToast) return;
        if (stored)
            dependencies_.showToast({.text = locText(u"global"_s, u"message_save"_s), .type = ToastType::SUCCESS});
        else
            dependencies_.showToast({.text = locText(u"global"_s, u"message_save_failed"_s), .type = ToastType::ERROR});
    });
}

// Sends a map with a single dotted key, so each edit names just the field it changes. Without a
// user or a writer the edit is dropped and no toast appears.
void SettingsNotificationsMobileWeb::changeUserField(const QString& dottedKey, const Value& value) {
    if (!user_ || !dependencies_.updateUser) return;
    confirm(dependencies_.updateUser(user_->id, ValueMap{{dottedKey, value}}));
}

// Writes the warning time by avatar id, unlike the other settings, which belong to the user. Zero
// and the maximum are both accepted; values outside that range are dropped without a toast.
void SettingsNotificationsMobileWeb::changeWarning(qint64 seconds) {
    if (!avatar_ || !dependencies_.updateWarning || seconds < 0 || seconds > kMaxWarningSeconds) return;
    confirm(dependencies_.updateWarning(avatarId_, seconds));
}
