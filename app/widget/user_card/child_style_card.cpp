/*
 * Shows one child's current state on a card and rebuilds it when that state changes. Subscriptions
 * deliver whole lists, and the setters pick out what concerns this child. The chosen session is
 * the pivot: mode, device and waiting mode change are looked up from its ids. Everything then
 * passes through refresh(), which computes a plain value of what to show, compares it with the
 * last one and replaces the content widget only if they differ. Taps leave the card through the
 * registered openers, and cancelling a mode change through a write whose effect returns by the
 * subscriptions.
 */
#include "app/widget/user_card/child_style_card.h"

#include "app/enum/action_type.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/utils/relative_time.h"
#include "app/utils/secure_platform.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/guarded.h"
#include "app/widget/kit_motion.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"child_style_card"_s;
// Looks in the card's own page of texts unless another page is named.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// Material Icons glyphs of the card.
constexpr char16_t kChildCardListGlyph = 0xe241;       // format_list_bulleted
constexpr char16_t kChildCardTokenGlyph = 0xe8e0;      // toll
constexpr char16_t kChildCardDotGlyph = 0xe061;        // fiber_manual_record
constexpr char16_t kChildCardClockGlyph = 0xe924;      // watch_later
constexpr char16_t kChildCardFixGlyph = 0xe869;        // build
constexpr char16_t kChildCardUntrackedGlyph = 0xe8f5;  // visibility_off
constexpr char16_t kChildCardOfflineGlyph = 0xe2c1;    // cloud_off

constexpr int kChildCardRadius = 12;
constexpr int kChildCardPadding = 12;
// The time of one full turn of the waiting icon.
constexpr int kChildCardSpinMs = 2000;
// A multiplier's explainer speaks of this many minutes in the mode.
constexpr int kChildCardExplainerMinutes = 30;

QLabel* childCardText(const QString& text, const QColor& color, int pixelSize, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    // Wrapping is the default here; the legend labels turn it off again.
    label->setWordWrap(true);
    label->setFont(bold ? KitFonts::bold(pixelSize) : KitFonts::regular(pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* childCardGlyph(char16_t glyph, const QColor& color, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(MaterialIcons::glyph(glyph), parent);
    label->setFont(MaterialIcons::font(pixelSize));
    // A fixed square keeps the icon from being stretched or squeezed by the row around it.
    label->setFixedSize(pixelSize, pixelSize);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A box filled with `tint`, its corners rounded.
class ChildCardTintedBox : public QWidget {
public:
    ChildCardTintedBox(QColor tint, QWidget* parent) : QWidget(parent), tint_(std::move(tint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint_);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QColor tint_;
};

// Cuts a percentage to a whole number from 0 to 100: 37.9 gives 37, -5 gives 0, and NaN or
// infinity gives 0. The clamp has to come before the cast, because converting a double that does
// not fit an int is undefined.
int childCardWholePart(double percent) {
    if (!std::isfinite(percent)) return 0;
    return int(std::clamp(std::trunc(percent), 0.0, 100.0));
}

}  // namespace

// ---- Time bar -------------------------------------------------------------------------

ChildTimeBar::ChildTimeBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChildTimeBar::setProgress(double base, double token) {
    // Capped before the cut to whole parts, so an infinite sum fills the bar instead of counting
    // as 0.
    const int total = childCardWholePart(std::min(base + token, 100.0));
    const int green = childCardWholePart(std::min(token, 100.0));
    // A change smaller than a whole part can't be seen, so it costs no repaint.
    if (total == blue_ && green == green_) return;
    blue_ = total;
    green_ = green;
    update();
}

void ChildTimeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    // Draws from the left edge over the given hundredths of the width: 51 parts of a bar 200 wide
    // are 102 pixels. Zero parts draw nothing, not even a rounded end.
    const auto layer = [&](int parts, const QColor& color) {
        if (parts <= 0) return;
        const QRectF box(0, 0, width() * parts / 100.0, height());
        painter.setBrush(color);
        painter.drawRoundedRect(box, radius, radius);
    };
    // The order counts: the full grey track first, then base and token time together, then the
    // token time on top of its left part.
    layer(100, KitColors::kBorder);
    layer(blue_, KitColors::kPrimary);
    layer(green_, KitColors::kLime);
}

// ---- Pending mode change -------------------------------------------------------------

PendingModeButton::PendingModeButton(char16_t glyph, QColor color, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), color_(std::move(color)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    spin_ = new QVariantAnimation(this);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(kChildCardSpinMs);
    // Turns without end; follow() is what stops it.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toReal();
        update();
    });
}

bool PendingModeButton::isAnimating() const { return spin_ && spin_->state() == QAbstractAnimation::Running; }

// Brings the animation in line with visibility, and is called after each show and hide. With
// reduced motion the icon stands still although turning_ is true, so turning_ tells that the
// button is on show and isAnimating() that it really moves.
void PendingModeButton::follow() {
    turning_ = isVisible();
    if (turning_ && !KitMotion::reduced()) {
        if (spin_->state() != QAbstractAnimation::Running) spin_->start();
    } else {
        spin_->stop();
        // Stopping leaves the last angle in place, so it is set back by hand to put the icon
        // upright.
        angle_ = 0;
        update();
    }
}

void PendingModeButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    follow();
}

void PendingModeButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    follow();
}

void PendingModeButton::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click on the press itself. Holding the key clicks once, since the repeats
    // are passed to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PendingModeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        painter.setPen(QPen(KitColors::kPrimary, 2));
        painter.setBrush(Qt::NoBrush);
        // Drawn before the painter is turned, so the focus ring stays put while the icon spins.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // The origin moves to the centre, because rotate() turns around the origin. The text box below
    // therefore starts at minus half the width and height.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(angle_);
    painter.setFont(MaterialIcons::font(24));
    painter.setPen(color_);
    painter.drawText(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), Qt::AlignCenter,
                     MaterialIcons::glyph(glyph_));
}

// ---- The card ------------------------------------------------------------------------

ChildStyleCard::ChildStyleCard(Dependencies dependencies, QString avatarId, bool onChildDashboard, QWidget* parent)
    : QWidget(parent),
      dependencies_(std::move(dependencies)),
      avatarId_(std::move(avatarId)),
      onChildDashboard_(onChildDashboard) {
    setObjectName(u"tid_child_style_card_"_s + avatarId_);
    // As tall as what it shows: a card in a column, not a page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);

    // A source that was not supplied is skipped, and what it would have filled keeps its initial
    // value. The subscriptions are collected so that the destructor can end them together.
    const auto listen = [this](const auto& source, auto handler) {
        if (source) subscriptions_.add(source(handler));
    };
    listen(dependencies_.isManager, [this](const std::optional<bool>& manager) {
        // Until the role is known the viewer counts as no manager.
        isManager_ = manager.value_or(false);
        refresh();
    });
    listen(dependencies_.accountId, [this](const std::optional<QString>& id) {
        accountId_ = id;
        refresh();
    });
    // The Part's order: each list calls back at once with what it holds.
    listen(dependencies_.modes, [this](const auto& value) { setModes(value); });
    listen(dependencies_.balances, [this](const auto& value) { setBalances(value); });
    listen(dependencies_.todaysSessions, [this](const auto& value) { setTodaysSessions(value); });
    listen(dependencies_.avatars, [this](const auto& value) { setAvatars(value); });
    listen(dependencies_.devices, [this](const auto& value) { setDevices(value); });
    listen(dependencies_.unhandledActions, [this](const auto& value) { setUnhandledActions(value); });
    listen(dependencies_.modeRules, [this](const auto& value) { setModeRules(value); });
    // While starting_ was set, refresh() returned at once, so the lists that arrived during the
    // subscriptions caused no builds of their own. The first build happens here, with all of them
    // in place.
    starting_ = false;
    refresh();
}

// The handlers hold a bare `this`, so the subscriptions are ended before the members they write to
// are destroyed.
ChildStyleCard::~ChildStyleCard() { subscriptions_.clear(); }

// An absent list counts as an empty one. The mode is looked up again from here as well as from the
// sessions, since either can arrive first.
void ChildStyleCard::setModes(const std::optional<std::vector<Profile>>& modes) {
    modes_ = modes.value_or(std::vector<Profile>());
    resolveSessionContext();
}

void ChildStyleCard::setDevices(const std::optional<std::vector<Device>>& devices) {
    devices_ = devices.value_or(std::vector<Device>());
    resolveSessionContext();
}

void ChildStyleCard::setUnhandledActions(const std::optional<std::vector<Action>>& actions) {
    unhandledActions_ = actions.value_or(std::vector<Action>());
    resolveSessionContext();
}

// Keeps this child's balance alone. It is reset first, so a list that is absent or lacks the child
// leaves no balance, and compute() then yields nothing and the card goes blank.
void ChildStyleCard::setBalances(const std::optional<Balances>& balances) {
    balance_.reset();
    if (balances)
        for (const auto& [id, balance] : *balances)
            if (id == avatarId_) {
                balance_ = balance;
                break;
            }
    refresh();
}

// Works as setBalances() does: when the child is no longer in the list, the card empties.
void ChildStyleCard::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    avatar_.reset();
    if (avatars)
        for (const Avatar& avatar : *avatars)
            if (avatar.id == avatarId_) {
                avatar_ = avatar;
                break;
            }
    refresh();
}

void ChildStyleCard::setModeRules(const std::optional<std::vector<ModeRule>>& rules) {
    // The rules are narrowed to the child here, once per list. Which of them apply at the moment
    // is asked in compute(), because that depends on the time.
    avatarRules_ =
        rules && dependencies_.avatarRules ? dependencies_.avatarRules(*rules, avatarId_) : std::vector<ModeRule>();
    refresh();
}

// Chooses the session the card is about. The newest of today is the default, but one still open on
// the selected device goes first: with an open session there from 9:00 and a later one elsewhere
// from 10:00, the card takes the one from 9:00.
void ChildStyleCard::setTodaysSessions(const std::optional<std::vector<Session>>& sessions) {
    todaysSessions_.clear();
    if (sessions)
        for (const Session& session : *sessions)
            if (session.avatarId == avatarId_) todaysSessions_.push_back(session);
    // Newest first, so the front is the default choice; equal times keep the order of the list.
    std::stable_sort(todaysSessions_.begin(), todaysSessions_.end(),
                     [](const Session& a, const Session& b) { return b.updatedAt < a.updatedAt; });
    if (!todaysSessions_.empty()) {
        // On the family's selected computer the card follows the session still open
        // there, even when another computer was used later.
        const std::optional<QString> selected =
            dependencies_.selectedDeviceId ? dependencies_.selectedDeviceId() : std::nullopt;
        // The search below runs from new to old, so among several open sessions on the selected
        // device the newest is taken.
        const Session* chosen = &todaysSessions_.front();
        if (selected)
            for (const Session& session : todaysSessions_)
                if (!session.finished && session.deviceId == *selected) {
                    chosen = &session;
                    break;
                }
        // Copied, because the pointer leads into todaysSessions_, which the next list clears.
        session_ = *chosen;
    }
    // An empty list does not clear session_, so the card goes on with the session it had. The last
    // session is asked for only when there has been none so far.
    if (session_) return resolveSessionContext();  // which refreshes
    fetchLastSession();
    refresh();
}

void ChildStyleCard::fetchLastSession() {
    // One question at a time: further empty lists don't ask again while an answer is due.
    if (fetchingLastSession_ || !dependencies_.lastSession) return;
    // Set before asking, so that even an answer that comes at once ends with the flag cleared.
    fetchingLastSession_ = true;
    guarded(this, dependencies_.lastSession(avatarId_), [this](std::optional<Session> last) {
        fetchingLastSession_ = false;
        // A session of today that arrived meanwhile is newer than any answer.
        if (!last || session_) return;
        session_ = std::move(last);
        resolveSessionContext();
    });
}

// Finds the mode, the device and the waiting change that belong to session_. It must run after a
// change to the session or to any of the three lists, as the results are copies that don't follow
// the lists by themselves. Each one is reset before its search, so an id that is no longer found
// leaves nothing stale behind. It ends in refresh(), so callers need not call that too.
void ChildStyleCard::resolveSessionContext() {
    if (!session_) return refresh();
    mode_.reset();
    for (const Profile& mode : modes_)
        if (mode.id == session_->profileId) {
            mode_ = mode;
            break;
        }
    device_.reset();
    for (const Device& device : devices_)
        if (device.id == session_->deviceId) {
            device_ = device;
            break;
        }
    // One change at a time per device: a change sent there for another child is also
    // the one this card waits for and may cancel.
    pending_.reset();
    // Actions carry their kind as text, so the comparison needs the text form of the enum value.
    const QString changeMode = ActionTypeExt::displayText(ActionType::changeModeRequest);
    for (const Action& action : unhandledActions_)
        if (action.action == changeMode && action.targetDeviceId == session_->deviceId) {
            pending_ = action;
            break;
        }
    refresh();
}

// True for an unfinished session last updated on the current day. Without a clock the answer is
// no.
bool ChildStyleCard::runningToday() const {
    if (!session_ || session_->finished || !dependencies_.now) return false;
    const QDateTime now = dependencies_.now();
    // Both times are put in the zone of `now` before their dates are compared: an update at 22:30
    // UTC belongs to the next day when `now` is at UTC+2, where it is 00:30.
    const QDateTime updated = TimestampExtensions::toDateTime(session_->updatedAt).toTimeZone(now.timeZone());
    return updated.date() == now.date();
}

// Bundles pointers to the card's own members for the calculations in dependencies_. They hold
// until the next setter runs, so the receiver should use them during the call and not keep them. A
// null pointer means that the thing is not known.
ChildStyleCard::Facts ChildStyleCard::facts() const {
    return {.accountId = accountId_,
            .avatar = avatar_ ? &*avatar_ : nullptr,
            .todaysSessions = &todaysSessions_,
            .mode = mode_ ? &*mode_ : nullptr,
            .session = session_ ? &*session_ : nullptr,
            .tokens = balance_ ? balance_->tokens : 0,
            .device = device_ ? &*device_ : nullptr};
}

std::optional<ChildStyleCard::TimeBarFigures> ChildStyleCard::timeBarFigures() const {
    if (!shown_) return std::nullopt;
    return shown_->bar;
}

// Collects what the card shows in one value without touching any widget. Whatever new detail is to
// appear on the card belongs in this value, since refresh() compares it to decide on a rebuild and
// would otherwise miss the change.
std::optional<ChildStyleCard::Shown> ChildStyleCard::compute() const {
    // Both the child and the balance are required; with either one absent there is no card.
    if (!avatar_ || !balance_) return std::nullopt;
    const Facts f = facts();
    Shown shown;
    shown.avatarName = avatar_->name;
    shown.manager = isManager_;
    shown.hasSession = session_.has_value();
    shown.runningToday = runningToday();
    shown.pending = pending_.has_value();

    const std::vector<ModeRule> matched =
        dependencies_.matchedNow ? dependencies_.matchedNow(avatarRules_) : std::vector<ModeRule>();
    // The facts and the rules that apply now decide the kind of header. Without that calculation
    // it stays PENDING, which builds no header at all.
    shown.header = dependencies_.headerType ? dependencies_.headerType(f, matched) : UserCardHeaderType::PENDING;
    // Being untracked matters only during a session of today; otherwise the card says that no
    // session is active and when the last one was.
    if (shown.header == UserCardHeaderType::UNTRACKED && !shown.runningToday)
        shown.header = UserCardHeaderType::NO_ACTIVE_SESSION;
    if (dependencies_.timeBar) shown.bar = dependencies_.timeBar(f);

    using T = UserCardHeaderType;
    // The figures describe a mode in use, so they need a known mode and a header other than these
    // three.
    const bool showsModeRow = mode_ && shown.header != T::PENDING && shown.header != T::NO_PREVIOUS_USAGE &&
                              shown.header != T::NO_ACTIVE_SESSION;
    if (showsModeRow && dependencies_.modeFigures) {
        // Worked out first because the mode's figures take it as input; without the calculation
        // both parts are 0.
        const TimeLeft left = dependencies_.timeLeftToday ? dependencies_.timeLeftToday(f) : TimeLeft{0, 0};
        shown.modeRow = dependencies_.modeFigures(f, avatarRules_, left);
        // One of the three warnings marks the figures as ending soon. It is set only along with
        // the row that displays it.
        shown.endsSoon = shown.header == T::MODE_TIME_ENDS_SOON_WARNING ||
                         shown.header == T::TODAY_TIME_ENDS_SOON_WARNING ||
                         shown.header == T::MODE_TIME_SLOT_ENDS_SOON_WARNING;
    }
    // An unset modeName is the sign for "no mode"; colour and glyph then keep their defaults, and
    // the builders fall back on their own.
    if (mode_) {
        shown.modeName = mode_->displayName();
        shown.modeColor = mode_->bgColor;
        shown.modeGlyph = char16_t(mode_->icon);
    }
    if (device_) shown.devicePart = StringExtensions::inject(locText(u"global"_s, u"on_device"_s), device_->name);

    // A multiplier of 1 changes nothing and is not mentioned; neither is that of a session that
    // isn't running today.
    if (shown.runningToday)
        if (const auto multiplier = session_->getLastHistoricalMultiplier();
            multiplier && multiplier->multiplier != 1) {
            shown.multiplierText = multiplier->getTextMultiplier();
            // The minutes earned or spent are cut to whole ones for the explainer: 1.5 gives 45,
            // and 0.75 gives 22 from 22.5.
            const double minutes = std::trunc(multiplier->multiplier * kChildCardExplainerMinutes);
            // Infinity and NaN become 0, as they can't be converted to an integer.
            shown.multiplierMinutes = std::isfinite(minutes) ? qint64(minutes) : 0;
        }

    // One reading of the clock serves both the relative time and the device's health, so the two
    // agree.
    const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
    if (shown.header == T::NO_ACTIVE_SESSION) {
        const QString ago =
            session_ ? RelativeTime::format(TimestampExtensions::toDateTime(session_->updatedAt), now) : QString();
        // The space comes with the device part, so that a text without a device does not end in a
        // stray one.
        const QString on = shown.devicePart.isEmpty() ? QString() : u" "_s + shown.devicePart;
        // The inner call fills in the time, the outer one the device; exchanging them would swap
        // the two in the sentence.
        shown.lastActive = StringExtensions::inject(StringExtensions::inject(loc(u"last_active"_s), ago), on);
    }

    const std::optional<QString> thisDevice = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
    // Needs a session and a known own device; if either is missing, the card assumes it is shown
    // elsewhere.
    shown.onThisDevice = session_ && thisDevice && session_->deviceId == *thisDevice;
    if (device_) {
        const DeviceHealth health =
            device_->getHealthAt(platform::Timestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch()));
        // A healthy device leaves shown.health unset, which buildHealthLine() reads as "no line".
        if (health != DeviceHealth::HEALTHY) {
            shown.health = health;
            // Anything but an explicit yes counts as missing, including a device without mobile
            // data.
            const bool locationMissing = !device_->mobileData || device_->mobileData->iosLocationPermission != true;
            // Points to the location permission as the thing to fix only if all four hold: the
            // device needs fixing, runs iOS, has tracking on and lacks the permission. Any other
            // trouble gets the general title.
            shown.fixLocation =
                health == DeviceHealth::NEED_FIXING && device_->isIos() && device_->isTrackingOn() && locationMissing;
            // On the device itself the instruction needs no name; seen from elsewhere it says
            // which device is meant.
            if (shown.fixLocation)
                shown.healthText = shown.onThisDevice
                                       ? loc(u"fix_location_permission"_s)
                                       : StringExtensions::inject(loc(u"fix_location_permission_new"_s), device_->name);
            else
                shown.healthText = DeviceHealthExt::title(health, device_->name);
        }
    }
    return shown;
}

// The one way from changed state to changed widgets. It computes the new value, returns if nothing
// differs, and otherwise drops the old content and builds a new one, handing the keyboard focus
// across.
void ChildStyleCard::refresh() {
    if (starting_) return;
    std::optional<Shown> next = compute();
    // An equal value leaves the widgets alone, and with them focus and running animation. The
    // second half makes sure that a card with something to show really has content before it is
    // skipped.
    if (next == shown_ && (content_ || !next)) return;
    shown_ = std::move(next);
    // The control that had the keyboard focus gets it back in the new build.
    QWidget* focused = focusWidget();
    // Remembered by name, because the widget itself is about to go. A control gets the focus back
    // only if the new build gives it the same object name, so names should stay stable between
    // builds; a control without a name loses it.
    const QString focusedName = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    if (content_) {
        // Out of the card at once (a control of it may be the one reporting now), gone
        // at the next turn.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
        content_ = nullptr;
    }
    // Nothing to show any more: the repaint removes the background that was drawn before.
    if (!shown_) {
        update();
        return;
    }
    build(*shown_);
    if (!focusedName.isEmpty())
        if (auto* again = content_->findChild<QWidget*>(focusedName)) again->setFocus(Qt::OtherFocusReason);
    update();
}

void ChildStyleCard::paintEvent(QPaintEvent*) {
    if (!shown_) return;  // nothing until the child and its balance are known
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::kSurface);
    QPainterPath path;
    const QRectF box(rect());
    path.addRoundedRect(box, kChildCardRadius, kChildCardRadius);
    if (onChildDashboard_) {
        // Right under the child's top bar: square at the top, joined to the bar.
        path.addRect(box.adjusted(0, 0, 0, -box.height() / 2));
        // The rectangle over the upper half overlaps the rounded box. Under the default odd-even
        // rule the overlap would be left unpainted; the winding rule fills it.
        path.setFillRule(Qt::WindingFill);
    }
    painter.drawPath(path);
}

void ChildStyleCard::build(const Shown& shown) {
    content_ = new QWidget(this);
    content_->setObjectName(u"tid_child_card_content"_s);
    auto* column = new QVBoxLayout(content_);
    // No margin at the bottom: the tap area brings its own, so the strip under the bar can be
    // pressed as well.
    column->setContentsMargins(kChildCardPadding, kChildCardPadding, kChildCardPadding, 0);
    column->setSpacing(8);
    buildHeader(shown, column);
    auto* tap = buildTapArea(shown, content_);
    column->addWidget(tap);
    layout_->addWidget(content_);
    content_->show();  // at once, not at the layout's next turn
}

// Picks the widgets above the time bar by the kind of header. A kind not named here lands in the
// default branch and gets the mode box, so a new enum value needs a thought at this place.
void ChildStyleCard::buildHeader(const Shown& shown, QVBoxLayout* column) {
    using T = UserCardHeaderType;
    switch (shown.header) {
    case T::PENDING: return;
    case T::USER_TEMPORARILY_BLOCKED:
        // A blocked child sees the figures without the mode box, and they are passed on as not
        // ending soon.
        if (shown.modeRow) column->addWidget(new ModeDetailsRowWidget(*shown.modeRow, false, content_));
        return;
    case T::NO_PREVIOUS_USAGE:
    case T::NO_ACTIVE_SESSION: column->addWidget(buildTintedBox(shown, content_)); return;
    default:
        column->addWidget(buildModeBox(shown, content_));
        if (shown.modeRow) column->addWidget(new ModeDetailsRowWidget(*shown.modeRow, shown.endsSoon, content_));
        return;
    }
}

// The box for a child with no session to follow. It serves two headers: without earlier usage
// there is the title alone, otherwise the time of the last activity and the device's health come
// below it.
QWidget* ChildStyleCard::buildTintedBox(const Shown& shown, QWidget* parent) {
    auto* box = new ChildCardTintedBox(KitColors::withAlpha(KitColors::kPrimary, 0.1), parent);
    box->setObjectName(u"tid_child_card_status"_s);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 6, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const bool noUsage = shown.header == UserCardHeaderType::NO_PREVIOUS_USAGE;
    auto* title = childCardText(
        noUsage ? loc(u"no_previous_usage"_s, u"page_group_view"_s) : loc(u"no_active_session"_s, u"page_group_view"_s),
        KitColors::kPrimary, 14, true, box);
    title->setObjectName(noUsage ? u"tid_no_previous_usage"_s : u"tid_no_active_session"_s);
    texts->addWidget(title);
    if (!noUsage) {
        auto* last = childCardText(shown.lastActive, KitColors::kPrimary, 14, true, box);
        last->setObjectName(u"tid_last_active"_s);
        texts->addWidget(last);
        // No line is returned for a healthy or unknown device, hence the test before adding it.
        if (QWidget* health = buildHealthLine(shown, box)) texts->addWidget(health);
    }
    row->addLayout(texts, 1);
    row->addWidget(buildViewModesButton(shown, box), 0, Qt::AlignVCenter);
    return box;
}

QWidget* ChildStyleCard::buildModeBox(const Shown& shown, QWidget* parent) {
    // Without a mode modeColor holds no real choice, so the standard colour stands in for text,
    // tint and button alike.
    const QColor color = shown.modeName ? shown.modeColor : KitColors::kPrimary;
    auto* box = new ChildCardTintedBox(KitColors::withAlpha(color, 0.1), parent);
    box->setObjectName(u"tid_child_card_mode"_s);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 4, 4, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);

    auto* line = new QWidget(box);
    line->setObjectName(u"tid_mode_on_device_"_s + shown.avatarName);
    auto* lineRow = new QHBoxLayout(line);
    lineRow->setContentsMargins(4, 4, 4, 4);
    lineRow->setSpacing(6);
    if (shown.modeName) lineRow->addWidget(childCardGlyph(shown.modeGlyph, color, 20, line));
    // A mode "Reading" and a device part "on Tablet" give "Reading on Tablet". With no mode the
    // text starts with a space, which trimmed() takes off at each use.
    const QString text =
        shown.modeName.value_or(QString()) + (shown.devicePart.isEmpty() ? QString() : u" "_s + shown.devicePart);
    auto* lineText = childCardText(text.trimmed(), color, 14, true, line);
    lineText->setObjectName(u"tid_child_card_mode_text"_s);
    lineRow->addWidget(lineText, 1);
    line->setAccessibleName(text.trimmed());
    const Openers& openers = Openers::current();
    // Opens the session only for a manager, and only if there is a session and a screen for it;
    // otherwise the line is plain text.
    if (shown.hasSession && shown.manager && openers.sessionDetail)
        UIExtension::wrapInkWell(line, [this] { openSessionDetail(); },
                                 {.borderRadius = 6, .accessibleName = text.trimmed()});
    texts->addWidget(line);
    if (QWidget* health = buildHealthLine(shown, box)) texts->addWidget(health);
    row->addLayout(texts, 1);

    // A waiting change takes the place of the switch button, so the card offers to cancel it
    // rather than to send a second one. A session that isn't running today gets neither button.
    if (shown.pending) {
        // The glyph is 0 when the mode is unknown; the list icon takes its place so that the
        // button isn't blank.
        auto* cancel = new PendingModeButton(shown.modeGlyph ? shown.modeGlyph : kChildCardListGlyph, color, box);
        cancel->setObjectName(u"tid_cancel_switch_mode_"_s + shown.avatarName);
        cancel->setToolTip(loc(u"cancel_mode_change"_s));
        cancel->setAccessibleName(cancel->toolTip());
        connect(cancel, &QAbstractButton::clicked, this, &ChildStyleCard::cancelPendingModeChange);
        row->addWidget(cancel, 0, Qt::AlignVCenter);
    } else if (shown.runningToday) {
        KsIconButton::Options options{.glyph = shown.modeGlyph ? shown.modeGlyph : kChildCardListGlyph,
                                      .tooltip = loc(u"choose_mode_mobile"_s, u"switch_mode"_s),
                                      .color = color};
        // The opener is looked up again at the press, so the button keeps no reference to it.
        if (openers.switchMode) options.onPressed = [this] { openSwitchMode(false); };
        auto* button = new KsIconButton(std::move(options), box);
        button->setObjectName(u"tid_switch_mode_"_s + shown.avatarName);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    return box;
}

QWidget* ChildStyleCard::buildHealthLine(const Shown& shown, QWidget* parent) {
    // Null tells the caller to add nothing.
    if (!shown.health) return nullptr;
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);
    const Openers& openers = Openers::current();
    // Behind the PIN pad when the viewer is no manager: without it, no way in.
    const bool reachable = openers.deviceDetail && (!pinNeeded() || openers.pinPad);
    // Starts from whether the device screen can be reached at all; the location case below narrows
    // it further.
    bool tappable = reachable;
    if (shown.fixLocation) {
        row->addWidget(childCardGlyph(kChildCardFixGlyph, KitColors::kRed, 16, line));
        row->addWidget(childCardText(shown.healthText, KitColors::kRed, 13, false, line), 1);
        line->setObjectName(u"tid_device_status_"_s + shown.avatarName + u"_"_s + shown.healthText);
        // Fixed in the phone's own settings: this computer is never that phone.
        tappable = reachable && !shown.onThisDevice;
    } else {
        line->setObjectName(u"tid_device_status_"_s + shown.avatarName + u"_"_s + shown.healthText);
        QColor color = KitColors::withAlpha(KitColors::kTextLabel, 0.7);
        // Zero means that there is no icon for this state, and then no text either.
        char16_t glyph = 0;
        // HEALTHY is listed for completeness: compute() doesn't pass it on, so in practice the
        // empty case is that of nobody signed in.
        switch (*shown.health) {
        case DeviceHealth::NEED_FIXING:
            color = KitColors::kRed;
            glyph = kChildCardFixGlyph;
            break;
        case DeviceHealth::UNTRACKED: glyph = kChildCardUntrackedGlyph; break;
        case DeviceHealth::OFFLINE:
            color = KitColors::kOrange;
            glyph = kChildCardOfflineGlyph;
            break;
        case DeviceHealth::HEALTHY:
        case DeviceHealth::NOT_LOGGED_IN: break;
        }
        if (!glyph) {
            // Nobody signed in: an empty line, with nothing to read or press.
            line->setFixedHeight(4);
            return line;
        }
        row->addWidget(childCardGlyph(glyph, color, 16, line));
        row->addWidget(childCardText(shown.healthText, color, 13, false, line), 1);
    }
    line->setAccessibleName(shown.healthText);
    // When the line can't lead anywhere it still tells the state, but has no ink and no action.
    if (tappable)
        UIExtension::wrapInkWell(line, [this] { openDeviceDetail(); },
                                 {.borderRadius = 6, .accessibleName = shown.healthText});
    return line;
}

QWidget* ChildStyleCard::buildViewModesButton(const Shown& shown, QWidget* parent) {
    KsIconButton::Options options{
        .glyph = kChildCardListGlyph,
        .tooltip = StringExtensions::inject(loc(u"view_only_overlay_title"_s, u"switch_mode"_s), shown.avatarName),
        .color = KitColors::kPrimary};
    // View only: from here the modes can be looked at, as there is no running session to switch.
    if (Openers::current().switchMode) options.onPressed = [this] { openSwitchMode(true); };
    auto* button = new KsIconButton(std::move(options), parent);
    button->setObjectName(u"tid_view_modes_"_s + shown.avatarName);
    return button;
}

// Builds the lower part of the card, the time bar with its legend, as one surface that opens the
// child's sessions. The multiplier chip within it has a tap of its own.
QWidget* ChildStyleCard::buildTapArea(const Shown& shown, QWidget* parent) {
    auto* area = new QWidget(parent);
    area->setObjectName(u"tid_sessions"_s);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 4, 0, kChildCardPadding);
    column->setSpacing(8);

    auto* bar = new ChildTimeBar(area);
    bar->setObjectName(u"tid_time_bar"_s);
    bar->setProgress(shown.bar.baseProgress, shown.bar.tokenProgress);
    column->addWidget(bar);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(6);
    const QColor grey = KitColors::kTextSecondary;
    const QString dash = u"—"_s;
    // The dash is how the figures say "none". It selects a sentence of its own, since putting a
    // dash into the normal one would read badly.
    const QString tokenText = shown.bar.tokenText == dash
                                  ? loc(u"no_token_time"_s)
                                  : StringExtensions::inject(loc(u"token_time"_s), shown.bar.tokenText);
    const QString freeText = shown.bar.baseText == dash
                                 ? loc(u"no_free_time"_s)
                                 : StringExtensions::inject(loc(u"free_time"_s), shown.bar.baseText);
    legend->addWidget(childCardGlyph(kChildCardTokenGlyph, KitColors::kLime, 16, area));
    auto* tokenLabel = childCardText(tokenText, grey, 12, false, area);
    tokenLabel->setObjectName(u"tid_token_time"_s);
    // Kept on one line, as wrapped labels would break up the legend.
    tokenLabel->setWordWrap(false);
    legend->addWidget(tokenLabel);
    legend->addSpacing(8);
    legend->addWidget(childCardGlyph(kChildCardDotGlyph, KitColors::kPrimary, 12, area));
    auto* freeLabel = childCardText(freeText, grey, 12, false, area);
    freeLabel->setObjectName(u"tid_free_time"_s);
    freeLabel->setWordWrap(false);
    legend->addWidget(freeLabel);
    // Pushes the chip, if there is one, to the right edge.
    legend->addStretch(1);

    if (shown.multiplierText) {
        auto* chip = new QWidget(area);
        chip->setObjectName(u"tid_multiplier_"_s + shown.avatarName);
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(4, 2, 4, 2);
        chipRow->setSpacing(4);
        chipRow->addWidget(childCardGlyph(kChildCardClockGlyph, KitColors::kTextInk, 16, chip));
        chipRow->addWidget(childCardText(*shown.multiplierText, KitColors::kTextInk, 12, true, chip));
        // The inner call puts in the 30 minutes, the outer one what they amount to: with a
        // multiplier of 1.5 the text speaks of 30 and 45.
        const QString explainer =
            StringExtensions::inject(StringExtensions::inject(locText(u"page_modes_view"_s, u"multiplier_explainer"_s),
                                                              qint64(kChildCardExplainerMinutes)),
                                     shown.multiplierMinutes);
        chip->setToolTip(explainer);
        // A tap shows the text that hovering shows, so it can also be had without a mouse. It
        // appears at the chip's lower left corner.
        UIExtension::wrapInkWell(
            chip, [chip] { QToolTip::showText(chip->mapToGlobal(chip->rect().bottomLeft()), chip->toolTip(), chip); },
            {.borderRadius = 6, .accessibleName = *shown.multiplierText + u". "_s + explainer});
        legend->addWidget(chip);
    }
    column->addLayout(legend);

    const QString tooltip =
        StringExtensions::inject(locText(u"child_style_sessions"_s, u"someone_sessions"_s), shown.avatarName);
    area->setToolTip(tooltip);
    area->setAccessibleName(tooltip);
    // Without a screen for sessions the area keeps its tooltip but can't be tapped.
    if (Openers::current().sessionsOverlay)
        UIExtension::wrapInkWell(
            area, [this] { openSessions(); },
            {.borderRadius = onChildDashboard_ ? qreal(kChildCardRadius) : 0, .accessibleName = tooltip});
    return area;
}

// ---- Actions --------------------------------------------------------------------------

void ChildStyleCard::cancelPendingModeChange() {
    // The change may have been settled since the button was built, so it is checked again. The
    // clock is needed too, because the cancelled action records when it failed.
    if (!pending_ || !dependencies_.writeAction || !dependencies_.now) return;
    const QDateTime now = dependencies_.now();
    // Only the write: the open command leaves the live list, which stops the icon.
    dependencies_.writeAction(
        pending_->copyWith({.failedAt = platform::Timestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch()),
                            .failureReason = kCanceledReason}));
}

void ChildStyleCard::openSessions() {
    if (const auto& open = Openers::current().sessionsOverlay) open(this, avatarId_);
}

void ChildStyleCard::openSessionDetail() {
    // Checked again at the tap, since session_ and the viewer's role may have changed after the
    // line was built.
    if (!session_ || !isManager_) return;
    if (const auto& open = Openers::current().sessionDetail) open(this, session_->id);
}

// Opens the mode list in one of two ways. View only refers to this device and can be closed; the
// other is meant for switching and refers to the session's device, which may be a different one
// from the device in use.
void ChildStyleCard::openSwitchMode(bool viewOnly) {
    const auto& open = Openers::current().switchMode;
    if (!open) return;
    const std::optional<QString> thisDevice = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
    if (viewOnly) {
        open(this, {.avatarId = avatarId_,
                    .viewerAvatarId = avatarId_,
                    .deviceId = thisDevice,
                    .closable = true,
                    .currentDeviceId = thisDevice,
                    .viewOnly = true});
        return;
    }
    // Without a session there is no device on which to switch the mode.
    if (!session_) return;
    open(this, {.avatarId = avatarId_,
                .viewerAvatarId = avatarId_,
                .deviceId = session_->deviceId,
                .closable = false,
                .currentDeviceId = thisDevice,
                .viewOnly = false});
}

// Asks for a PIN only if all of these hold: the platform is macOS, the viewer is no manager, and
// at least one PIN is set. The answer follows the current role and PINs, so it is worked out at
// each call.
bool ChildStyleCard::pinNeeded() const {
    return SecurePlatform::isMacOS() && !isManager_ && dependencies_.adminPins && !dependencies_.adminPins().isEmpty();
}

void ChildStyleCard::openDeviceDetail() {
    if (!pinNeeded()) return showDeviceDetail();
    const auto& pinPad = Openers::current().pinPad;
    if (!pinPad) return;  // the device's settings stay behind the parents' PIN
    // The answer comes later, and only a positive one goes on. The device id is read after that,
    // in showDeviceDetail(), so it belongs to the session the card has by then.
    guarded(this, pinPad(this, {.pins = dependencies_.adminPins(), .currentAvatar = std::nullopt, .avatar = avatar_}),
            [this](bool proved) {
                if (proved) showDeviceDetail();
            });
}

void ChildStyleCard::showDeviceDetail() {
    const QString deviceId = session_ ? session_->deviceId : QString();
    // With no session, or one without a device, a warning appears instead of a screen about
    // nothing.
    if (deviceId.isEmpty()) {
        TopToast::show(TopToast::overlayFor(this),
                       {.text = loc(u"device_not_found"_s, u"page_device_view"_s), .type = ToastType::WARNING});
        return;
    }
    if (const auto& open = Openers::current().deviceDetail) open(this, deviceId);
}
