/*
 * Draws one card per mode for a single device, with its weekly times and a switch that allows or
 * blocks the mode there. Three live sources (modes, devices, rules) each refresh their own copy in
 * the tab and then call rebuild(), which throws the cards away and makes new ones from that state.
 * A switch starts the toggle() coroutine, which writes through the injected functions and never
 * edits the local rules. A switch therefore shows what the last delivered rules say, not what was
 * clicked. Since a card can be replaced while its own handler runs, and the tab can go while a
 * write is pending, both lifetimes are guarded.
 */
#include "app/ui/mobile_device/device_mode_tab.h"

#include "app/constants/app_constants.h"
#include "app/extensions/string_extensions.h"
#include "app/model/time_slot.h"
#include "app/widget/prod/mode_member_card.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/guarded.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/mode_image_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The sole avatars entry a rule must have for isOwnRule() to match it; a rule that lists
// particular avatars counts as somebody else's.
const QString kModeTabAll = u"ALL"_s;

// Without a colour the label's palette is left alone, so the text keeps following the theme; cards
// pass grey here for a disabled mode.
QLabel* modeTabLabel(const QString& text, QWidget* parent, bool bold = false,
                     std::optional<QColor> color = std::nullopt) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    if (color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    return label;
}

// A line of text that runs `onTap` when clicked.
class ModeTabLink : public QLabel {
public:
    ModeTabLink(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release has to be the left button and still over the label, so dragging off before
        // letting go cancels the click. The callback may rebuild the cards and detach this very
        // link, so it stays the last thing done here.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

// All widgets are built before the first subscription, because every callback ends in rebuild(),
// which uses the stack, the info line and the card column. The spinner goes into the stack first
// and the scroll area second; rebuild() relies on that order.
DeviceModeTab::DeviceModeTab(Dependencies dependencies, QString deviceId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), deviceId_(std::move(deviceId)) {
    setObjectName(u"tid_device_mode_tab"_s);
    stack_ = new QStackedLayout(this);
    spinner_ = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, this);
    stack_->addWidget(spinner_);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, so the wrapped labels break anew on a resize;
    // with the horizontal bar switched off, wider content could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget(scroll);
    scroll->setWidget(body_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    info_ = modeTabLabel(QString(), body_);
    info_->setObjectName(u"tid_device_modes_info"_s);
    info_->setTextFormat(Qt::RichText);
    column->addWidget(info_);
    cards_ = new QVBoxLayout;
    cards_->setSpacing(8);
    column->addLayout(cards_);
    column->addStretch(1);
    stack_->addWidget(scroll);

    if (dependencies_.modes)
        subscriptions_.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            // A missing list is ignored and the previous modes stay. An empty list does count as
            // arrived: the spinner gives way to a page without cards.
            if (!modes) return;
            modesArrived_ = true;
            modes_ = *modes;
            // Character codes decide: upper-case letters come before lower-case ones.
            std::stable_sort(modes_.begin(), modes_.end(), [](const Profile& a, const Profile& b) {
                return QString::compare(a.displayName(), b.displayName(), Qt::CaseSensitive) < 0;
            });
            rebuild();
        }));
    if (dependencies_.devices)
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            if (!devices) return;
            const auto found = std::find_if(devices->begin(), devices->end(),
                                            [this](const Device& device) { return device.id == deviceId_; });
            // A device that is no longer in the list clears the copy, which brings the spinner
            // back instead of leaving cards with a stale name.
            device_ = found == devices->end() ? std::nullopt : std::optional<Device>(*found);
            rebuild();
        }));
    if (dependencies_.modeRules)
        subscriptions_.add(dependencies_.modeRules([this](const std::optional<std::vector<ModeRule>>& rules) {
            // Unlike the other two sources, a missing list here empties the rules. Cards don't
            // wait for rules either, so until some arrive the switches stand at allowed.
            rules_.clear();
            for (const ModeRule& rule : rules.value_or(std::vector<ModeRule>{}))
                if (rule.enabled && rule.ruleType == ModeRuleType::RESTRICTED) rules_.push_back(rule);
            rebuild();
        }));
    rebuild();
}

DeviceModeTab::~DeviceModeTab() = default;

// Tells a rule made for exactly this mode on exactly this device from a wider one. The lists must
// be equal, not merely contain the value: a rule for devices A and B blocks the mode on A too, but
// is not A's own and toggle() will not delete it.
bool DeviceModeTab::isOwnRule(const ModeRule& rule, const QString& modeId) const {
    return rule.name == kRuleName && rule.modes == QStringList{modeId} && rule.devices == QStringList{deviceId_} &&
           rule.avatars == QStringList{kModeTabAll};
}

// Tests the rules against the current time, so the answer can change without any new data; it is
// worked out afresh only when the cards are redrawn. A mode without an id is reported as not
// blocked.
bool DeviceModeTab::isBlocked(const Profile& mode) const {
    if (!mode.id || !dependencies_.ruleInForce || !dependencies_.dateTimeNow) return false;
    return dependencies_.ruleInForce(rules_, dependencies_.dateTimeNow(), deviceId_, *mode.id).has_value();
}

// Holds a single id, so opening one card's full week folds up the one that was open; no value
// folds them all.
void DeviceModeTab::setExpanded(const std::optional<QString>& modeId) {
    expanded_ = modeId;
    rebuild();
}

// Blocks or allows the mode on this device, then reports the outcome in a toast. The mode is taken
// by value because the card and the list it came from can both be replaced during the awaits. The
// busy set turns away a second change to the same mode while one is running; other modes can still
// be switched.
QCoro::Task<void> DeviceModeTab::toggle(Profile mode, bool allow) {
    if (!mode.id || busy_.contains(*mode.id)) co_return;
    const QString modeId = *mode.id;
    // Copied out of the tab so that the result can still be announced if the tab is destroyed
    // during an await.
    const auto toast = dependencies_.showToast;
    const auto say = [toast](const QString& text, ToastType type) {
        if (toast) toast(text, type);
    };
    const QString failed = locText(u"page_device_view"_s, u"mode_change_failed"_s);
    // Marked before the redraw, so the new card comes up with its switch disabled.
    busy_.insert(modeId);
    rebuild();
    // Becomes null when the tab is destroyed. After each await it has to be tested before any
    // member is touched, since the coroutine itself carries on.
    QPointer<DeviceModeTab> self(this);
    bool ok = true;
    std::optional<ModeRule> broader;
    if (!allow) {
        if (dependencies_.blockMode) {
            auto blocking = dependencies_.blockMode(mode, deviceId_);
            ok = co_await std::move(blocking);
        }
        if (ok && self && dependencies_.logModeRule) {
            auto logging = dependencies_.logModeRule(
                u"The the mode "_s + mode.displayName() + u" has been temporarily blocked on device"_s, deviceId_);
            co_await std::move(logging);
        }
    } else {
        const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime();
        std::vector<ModeRule> own;
        std::vector<ModeRule> others;
        // Splits the rules so that each group can be asked separately. Say one own rule and one
        // family-wide rule both cover the mode: the own rule is removed, the other ends up in
        // broader, and the user is warned by its name that the mode is still blocked.
        for (const ModeRule& rule : rules_) (isOwnRule(rule, modeId) ? own : others).push_back(rule);
        const auto ownInForce =
            dependencies_.ruleInForce ? dependencies_.ruleInForce(own, now, deviceId_, modeId) : std::nullopt;
        // A family-wide rule is not this tab's to delete.
        broader = dependencies_.ruleInForce ? dependencies_.ruleInForce(others, now, deviceId_, modeId) : std::nullopt;
        if (ownInForce && ownInForce->id) {
            if (dependencies_.logModeRule) {
                auto logging = dependencies_.logModeRule(
                    u"The the mode "_s + mode.displayName() + u" has been unblocked on device"_s, deviceId_);
                co_await std::move(logging);
            }
            if (self && dependencies_.removeRule) {
                auto removing = dependencies_.removeRule(*ownInForce->id);
                ok = co_await std::move(removing);
            }
        }
    }
    // A failed write outranks the warning about a wider rule, and success is announced only when
    // neither applies.
    if (!ok)
        say(failed, ToastType::ERROR);
    else if (broader)
        say(StringExtensions::inject(locText(u"page_device_view"_s, u"mode_blocked_by_rule"_s), broader->name),
            ToastType::WARNING);
    else
        say(locText(u"global"_s, u"message_save"_s), ToastType::SUCCESS);
    if (!self) co_return;
    busy_.remove(modeId);
    rebuild();
}

// Needs both the modes and the device before it shows cards; until then, or once the device is
// gone, the spinner is shown and the old cards are left untouched behind it.
void DeviceModeTab::rebuild() {
    if (!modesArrived_ || !device_) {
        stack_->setCurrentWidget(spinner_);
        return;
    }
    // Index 1 is the scroll area, the second widget the constructor added.
    stack_->setCurrentIndex(1);
    // The label renders rich text, so the translation and the device name are escaped and only the
    // bold tags act as markup: a device called "A<B" is shown just so.
    info_->setText(locText(u"page_device_view"_s, u"modes_tooltip_text"_s).toHtmlEscaped() + u" <b>"_s +
                   device_->name.toHtmlEscaped() + u"</b>"_s);
    while (QLayoutItem* item = cards_->takeAt(0)) {
        // Out of the tree at once (a search finds only the new cards), deleted once the
        // click that may have asked for this rebuild has returned.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting it leaves the widget alone,
        // which is why the widget is dealt with separately above.
        delete item;
    }
    for (const Profile& mode : modes_) cards_->addWidget(makeCard(mode, body_));
}

QWidget* DeviceModeTab::makeCard(const Profile& mode, QWidget* parent) {
    // This flag belongs to the mode itself and is separate from isBlocked(), which looks at rules
    // for this device. It greys the card and locks the switch, whose position still comes from the
    // rules.
    const bool disabled = mode.blocked;
    const QColor colour = disabled ? KitColors::kModeDisabledGrey : mode.bgColor;
    const std::optional<QColor> grey = disabled ? std::optional(KitColors::kModeDisabledGrey) : std::nullopt;
    const QString name = mode.displayName();
    // A mode without an id gets an empty string here, which leaves out its edit link; toggle()
    // returns at once for such a mode.
    const QString modeId = mode.id.value_or(QString());
    auto* card = new ModeEditorCard(parent);
    card->setObjectName(u"tid_device_mode_card_"_s + name);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new ModeImageWidget({.size = 40, .mode = mode, .color = grey}, card));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QString shown = name;
    // Only the title is capitalised; object names keep the name as it is. The check is needed
    // because an empty string has no first character to change.
    if (!shown.isEmpty()) shown[0] = shown[0].toUpper();
    titles->addWidget(modeTabLabel(shown, card, true, grey));
    if (dependencies_.openModeEditor && !modeId.isEmpty()) {
        auto* edit = new ModeTabLink(u"✎ "_s + locText(u"global"_s, u"edit"_s),
                                     [this, modeId] { dependencies_.openModeEditor(this, modeId); }, card);
        edit->setObjectName(u"tid_mode_edit_"_s + name);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::WindowText, colour);
        edit->setPalette(palette);
        titles->addWidget(edit);
    }
    head->addLayout(titles, 1);
    column->addLayout(head);

    const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime::currentDateTime();
    const QString today = TimeSlot::weekdayKey(now.date().dayOfWeek());
    const bool expanded = expanded_ && *expanded_ == modeId;
    const QStringList dayNames = AppConstants::DAYS_FULL_MODES();
    const QStringList& keys = TimeSlot::weekdayKeys();
    for (int index = 0; index < keys.size(); ++index) {
        const QString& key = keys[index];
        // A folded card shows today's row alone; an unfolded one shows every weekday, with today
        // in bold and marked as such.
        if (!expanded && key != today) continue;
        auto* row = new QHBoxLayout;
        // Day names are matched to the weekday keys by position, so both lists must run in the
        // same order; value() gives an empty name if the list is shorter.
        QString day = dayNames.value(index);
        if (key == today) day += u" ("_s + locText(u"date_selection_type"_s, u"today"_s).toLower() + u")"_s;
        row->addWidget(modeTabLabel(day, card, key == today, grey), 1);
        std::vector<TimeSlot> slots = mode.getTimeSlots(key);
        // Slots are put in order of their start, so one from 08:00 is listed above one from 14:00
        // whatever order the mode stores them in.
        std::sort(slots.begin(), slots.end(), [](const TimeSlot& a, const TimeSlot& b) {
            return a.startTimeInSeconds() < b.startTimeInSeconds();
        });
        QStringList lines;
        for (const TimeSlot& slot : slots)
            lines.append(slot.toFriendlyString(platform::Timestamp::fromDateTime(now)));
        // A day without slots keeps its row and shows a placeholder text in place of the times.
        if (lines.isEmpty()) lines.append(locText(u"page_user"_s, u"not_available"_s));
        auto* times = modeTabLabel(lines.join(u'\n'), card, false, grey);
        times->setObjectName(u"tid_device_mode_times_"_s + name + u"_"_s + key);
        times->setAlignment(Qt::AlignRight);
        row->addWidget(times);
        column->addLayout(row);
    }
    auto* more = new ModeTabLink(expanded ? locText(u"switch_mode"_s, u"hide_all"_s) + u" ▲"_s
                                          : locText(u"switch_mode"_s, u"show_all"_s) + u" ▼"_s,
                                 [this, modeId, expanded] {
                                     setExpanded(expanded ? std::nullopt : std::optional<QString>(modeId));
                                 },
                                 card);
    more->setObjectName(u"tid_device_mode_expand_"_s + name);
    QPalette palette = more->palette();
    palette.setColor(QPalette::WindowText, colour);
    more->setPalette(palette);
    column->addWidget(more);

    auto* divider = new QWidget(card);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, KitColors::kBorder);
    divider->setPalette(line);
    column->addWidget(divider);
    auto* allowRow = new QHBoxLayout;
    const QString deviceName = device_ ? device_->name : QString();
    auto* allowLabel = new ModeTabLink(
        StringExtensions::inject(locText(u"page_device_view"_s, u"allow_mode_on"_s), deviceName),
        [this, disabled] {
            // The switch of a disabled mode does not react, so a click on its label explains why;
            // for other modes the click does nothing.
            if (disabled && dependencies_.showToast)
                dependencies_.showToast(locText(u"global"_s, u"message_mode_disabled"_s), ToastType::WARNING);
        },
        card);
    allowLabel->setWordWrap(true);
    allowLabel->setObjectName(u"tid_device_mode_allow_"_s + name);
    allowRow->addWidget(allowLabel, 1);
    const bool busy = busy_.contains(modeId);
    // On means allowed, hence the negation, and the new position is passed straight on as the
    // allow argument of toggle(). The handler holds its own copy of the mode, and the task is let
    // go because toggle() reports its result itself.
    auto* toggleSwitch = new SwitchField({.value = !isBlocked(mode),
                                          .onChanged =
                                              [this, mode](bool on) {
                                                  auto running = toggle(mode, on);
                                                  (void)running;
                                              },
                                          .disabled = disabled || busy},
                                         card);
    toggleSwitch->setObjectName(u"tid_device_mode_switch_"_s + name);
    allowRow->addWidget(toggleSwitch);
    column->addLayout(allowRow);
    return card;
}
