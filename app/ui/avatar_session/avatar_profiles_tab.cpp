/*
 * Shows one card per mode on a child's page and keeps the cards in step with two live lists, the
 * chosen weekday and a minute timer. The list callbacks, the day tabs and the timer store their
 * part of the state in the tab and lead to refreshCards(), which reuses cards by mode id and hands
 * each one a complete snapshot to present. Until the first modes list arrives, the spinner page
 * stays in front. A switch press runs the other way: the card's guard calls toggle(), which starts
 * childModesToggle() to check, write and report. The switch itself moves only when a later modes
 * list shows the new link.
 */
#include "app/ui/avatar_session/avatar_profiles_tab.h"

#include "app/constants/app_constants.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/model/time_slot.h"
#include "app/ui/avatar_session/mode_access_strip.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/material_icons.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"
#include "app/widget/user_card/mode_image_widget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kChildModesEditGlyph = 0xe3c9;  // edit
constexpr int kChildModesLeftWidth = 160;

// The first flag that is set wins, so the order of the tests is the order of precedence: a mode
// with both simpleRestrictApps and restrictApps gets the block_some_apps text. With no flag set,
// all apps count as allowed.
QString childModesApps(const Profile& mode) {
    const QString page = u"mode_apps"_s;
    if (mode.simpleRestrictApps) return locText(page, u"block_some_apps_title"_s);
    if (mode.simpleAllowApps) return locText(page, u"allow_some_apps_title"_s);
    if (mode.restrictApps) return locText(page, u"restrict_apps_title"_s);
    if (mode.allowApps) return locText(page, u"allow_apps_title"_s);
    return locText(page, u"all_allowed_title"_s);
}

// Exact comparison works here because 0, 0.5 and 1 have exact double values. Every other
// multiplier, such as 1.5 or 2, shares the mult_x text.
QString childModesMultiplier(double multiplier) {
    const QString page = u"multiplier_field"_s;
    if (multiplier == 0) return locText(page, u"mult_0"_s);
    if (multiplier == 0.5) return locText(page, u"mult_05"_s);
    if (multiplier == 1) return locText(page, u"mult_1"_s);
    return locText(page, u"mult_x"_s);
}

// The white (linked) or grey card with rounded corners.
class ChildModesPanel : public QWidget {
public:
    explicit ChildModesPanel(QWidget* parent) : QWidget(parent) {}
    // Read at paint time only, so a change needs an update() to become visible, as present() does
    // at its end.
    QColor fill = KitColors::kSurface;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(KitColors::kBorder, 1));
        painter.setBrush(fill);
        // The one-pixel pen is centred on the outline, so the half-pixel inset keeps the whole
        // line inside the widget: at a width of 100 the outline runs from 0.5 to 99.5 and the
        // stroke covers 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The dependencies, mode, id and change are taken by value on purpose: they live in the
// coroutine's frame, so they stay valid across each co_await even if the tab replaces its lists or
// goes away meanwhile. Turning them into references would leave them dangling after the first
// suspension.
QCoro::Task<bool> childModesToggle(AvatarProfilesTab::Dependencies deps, QWidget* from, Profile mode, QString avatarId,
                                   bool on, MemberModeLinks::Change change) {
    // Only unlinking asks first; linking goes straight to the write. The check receives references
    // to this frame's mode and avatarId, which outlive the wait.
    if (!on && deps.lastModeCheck) {
        auto checking = deps.lastModeCheck(from, mode, avatarId);
        const bool goAhead = co_await std::move(checking);
        // A refusal ends here, with nothing written and no toast.
        if (!goAhead) co_return false;
    }
    // Stays false when there is no changeLinks, so that case ends in the error toast, just like a
    // failed write.
    bool stored = false;
    if (deps.changeLinks) {
        auto writing = deps.changeLinks(mode.id.value_or(QString()), change.add, change.remove);
        stored = co_await std::move(writing);
    }
    // Confirmed only once the store took it; without the mode service nothing was.
    if (deps.showToast)
        deps.showToast(stored
                           ? ToastOptions{.text = locText(u"global"_s, u"message_save"_s), .type = ToastType::SUCCESS}
                           : ToastOptions{.text = locText(u"page_modes_view"_s, u"message_save_failed"_s),
                                          .type = ToastType::ERROR});
    // The switch follows the stored mode when the live list brings it.
    co_return false;
}

}  // namespace

// One mode's card on the child's modes tab.
class ChildModeCard : public ChildModesPanel {
public:
    // Everything that decides how the card looks, compared as a whole by present() to skip
    // needless work. A new field that affects the card belongs here, or a change in it alone will
    // not reach the screen. The day stamp is passed separately and is not compared, so a new stamp
    // alone does not redraw the card.
    struct Shown {
        Profile mode;
        QString childName;
        QString dayKey;
        std::optional<QDateTime> now;  // today's tab only, to the minute
        QStringList hours;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    ChildModeCard(AvatarProfilesTab* tab, const AvatarProfilesTab::Dependencies& deps, QWidget* parent)
        : ChildModesPanel(parent), tab_(tab), deps_(deps) {}

    // Updates the card in two tiers: the parts fixed at build time are recreated only when one of
    // their inputs changed, and the remaining texts, the switch and the strip are set in place.
    void present(Shown shown, const QString& avatarId, const platform::Timestamp& day) {
        if (shown_ && *shown_ == shown) return;
        // Refers into shown, which is why shown may be moved away only at the very end.
        const Profile& mode = shown.mode;
        const QString name = mode.displayName();
        // These are the values build() bakes into widgets, object names and colours. The mode id
        // is baked in too but needs no test, because refreshCards() keeps a card for one id only.
        // The first test also covers the first call, when there is no earlier snapshot to read.
        if (!shown_ || shown_->mode.displayName() != name || shown_->childName != shown.childName ||
            shown_->mode.bgColor != mode.bgColor || shown_->mode.icon != mode.icon)
            build(mode, shown.childName);
        // Both the look and the switch position come from the stored links, not from the last
        // press, so a refused or failed change leaves the card as it was.
        const bool linked = MemberModeLinks::isLinked(mode, avatarId);
        fill = linked ? KitColors::kSurface : KitColors::kBorder;
        // Setting a null effect removes the grey one; the test in the other branch keeps a card
        // that is already grey from getting a new effect at each refresh.
        if (linked)
            setGraphicsEffect(nullptr);
        else if (!graphicsEffect())
            UIExtension::makeItGrey(this);
        toggle_->setValue(linked);
        apps_->setText(childModesApps(mode));
        // The key's position becomes a weekday number from 1 to 7. An unknown key gives -1 + 1 =
        // 0, which the weekday >= 1 test below turns into a hidden limit line instead of a lookup
        // with a bad number.
        const int weekday = int(TimeSlot::weekdayKeys().indexOf(shown.dayKey)) + 1;
        // A multiplier of 0 hides the limit line even when the mode has a time limit.
        const bool limited = mode.multiplier != 0 && mode.hasTimeLimit() && weekday >= 1;
        limit_->setVisible(limited);
        if (limited)
            limit_->setText(locText(u"page_mode_detail_view"_s, u"daily_limits_tab_title"_s) + u": "_s +
                            IntExtensions::formatSecondsToHm(mode.allowances.ofWeekday(weekday).limitSeconds));
        multiplier_->setText(childModesMultiplier(mode.multiplier));
        // The strip receives finished shares; now is empty on days other than today, which leaves
        // the strip without a marker.
        strip_->setData(mode.bgColor, ModeAccessStripLayout::compute(mode.getTimeSlots(shown.dayKey), day), shown.now,
                        shown.hours);
        shown_ = std::move(shown);
        update();
    }

    ModeAccessStrip* strip() const { return strip_; }
    SwitchTextField* toggle() const { return toggle_; }

private:
    // Rebuilds the card's children from nothing. The old layout must go first, because a widget
    // that still has a layout does not accept another, and deleting a layout leaves its widgets
    // alive, so these are deleted separately.
    void build(const Profile& mode, const QString& childName) {
        delete layout();
        // Direct children only: deeper widgets go with their parents, and listing them as well
        // would delete them twice.
        for (QWidget* old : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
        const QString modeId = mode.id.value_or(QString());
        const QString name = mode.displayName();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(16);

        auto* left = new QWidget(this);
        left->setFixedWidth(kChildModesLeftWidth);
        auto* column = new QVBoxLayout(left);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(new ModeImageWidget({.size = 40, .mode = mode}, left));
        QLabel* title = TextT(
            u"tid_mode_name_"_s + name, QString(),
            TextStyle{
                .color = KitColors::kText, .fontSize = 15, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
            left);
        // Elided with the label's own metrics, so it has to follow the styling above. The tooltip
        // carries the full name.
        title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, kChildModesLeftWidth));
        title->setToolTip(name);
        column->addWidget(title);
        if (deps_.openMode) {
            auto* edit = new QPushButton(locText(u"global"_s, u"edit"_s), left);
            edit->setObjectName(u"tid_mode_edit_"_s + name);
            edit->setFlat(true);
            edit->setCursor(Qt::PointingHandCursor);
            edit->setIcon(MaterialIcons::icon(kChildModesEditGlyph, 16, mode.bgColor));
            QPalette palette = edit->palette();
            palette.setColor(QPalette::ButtonText, mode.bgColor);
            edit->setPalette(palette);
            // The id is captured by value because mode is a reference that is no longer valid by
            // the time of a click.
            QObject::connect(edit, &QPushButton::clicked, this, [this, modeId] {
                if (deps_.openMode) deps_.openMode(this, modeId);
            });
            column->addWidget(edit, 0, Qt::AlignLeft);
        }
        const TextStyle small{.color = KitColors::kTextSecondary, .fontSize = 13};
        // Created empty; present() fills them right after build() and on each later change, so
        // these texts need no rebuild.
        apps_ = TextT(std::nullopt, QString(), small, left);
        limit_ = TextT(std::nullopt, QString(), small, left);
        multiplier_ = TextT(std::nullopt, QString(), small, left);
        for (QLabel* label : {apps_, limit_, multiplier_}) {
            label->setWordWrap(true);
            column->addWidget(label);
        }
        column->addStretch(1);
        row->addWidget(left);

        auto* right = new QVBoxLayout;
        right->setSpacing(8);
        const QString label = StringExtensions::inject(locText(u"page_modes_view"_s, u"allow_for_avatar"_s), childName);
        // The guard decides whether a press may move the switch. It passes on the answer of
        // toggle(), which is false on every path, so the press itself never settles the new
        // position.
        toggle_ = new SwitchTextField({.label = label,
                                       .guard = [this, modeId]() -> QCoro::Task<bool> {
                                           // Both are guarded pointers that turn null when the tab
                                           // or the switch is gone. The inner lambda captures
                                           // nothing, so its coroutine does not depend on the
                                           // temporary closure, which dies at the end of the
                                           // statement.
                                           if (!tab_ || !toggle_)
                                               return []() -> QCoro::Task<bool> { co_return false; }();
                                           // Asks for the opposite of the present value: a switch
                                           // that is off requests on = true.
                                           return tab_->toggle(modeId, !toggle_->value(), toggle_);
                                       }},
                                      this);
        toggle_->setObjectName(u"tid_allow_mode_"_s + name);
        toggle_->setFixedWidth(200);
        right->addWidget(toggle_, 0, Qt::AlignRight);
        strip_ = new ModeAccessStrip(this);
        strip_->setObjectName(u"tid_mode_strip_"_s + name);
        strip_->setAccessibleName(name + u": "_s + locText(u"global"_s, u"access_times"_s));
        right->addWidget(strip_);
        right->addStretch(1);
        row->addLayout(right, 1);
    }

    QPointer<AvatarProfilesTab> tab_;
    // Refers to the tab's own member rather than a copy, so no card may outlive the tab's
    // dependencies.
    const AvatarProfilesTab::Dependencies& deps_;
    // Empty until the first present(), which therefore always builds.
    std::optional<Shown> shown_;
    // These pointers are null until the first build() and are replaced by each later one, so they
    // must not be kept outside across a present().
    QLabel* apps_ = nullptr;
    QLabel* limit_ = nullptr;
    QLabel* multiplier_ = nullptr;
    QPointer<SwitchTextField> toggle_;
    ModeAccessStrip* strip_ = nullptr;
};

AvatarProfilesTab::AvatarProfilesTab(Dependencies dependencies, QString avatarId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_avatar_profiles_tab"_s);
    // Set before the tabs are created, since they take today_ as their initial index.
    today_ = todayIndex();
    selected_ = today_;
    stack_ = new QStackedLayout(this);
    auto* waiting = new QWidget(this);
    auto* waitingColumn = new QVBoxLayout(waiting);
    QLabel* spinner = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting);
    spinner->setObjectName(u"tid_avatar_profiles_spinner"_s);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    spinner_ = waiting;
    // This page has index 0 and the panel added later has index 1; refreshCards() switches by that
    // number, so the order of adding matters.
    stack_->addWidget(waiting);

    auto* panel = new ChildModesPanel(this);
    auto* column = new QVBoxLayout(panel);
    // One pixel on each side keeps the contents off the border that the panel paints.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    tabs_ = new MaterialTabsNew(
        {.initialIndex = today_, .scrollable = true, .onTabChanged = [this](int index) { selectDay(index); }}, panel);
    column->addWidget(tabs_);
    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardsBox_ = new QWidget(scroll);
    cardsColumn_ = new QVBoxLayout(cardsBox_);
    cardsColumn_->setContentsMargins(16, 16, 16, 16);
    cardsColumn_->setSpacing(16);
    // The stretch stays the last item and holds the cards at the top; refreshCards() counts on it
    // when it compares the layout.
    cardsColumn_->addStretch(1);
    scroll->setWidget(cardsBox_);
    column->addWidget(scroll, 1);
    stack_->addWidget(panel);
    stack_->setCurrentWidget(spinner_);
    refreshTabs();

    // Subscribed only after all widgets exist, because a source that delivers at once leads
    // straight into refreshCards(). Avatars come before modes so that, in such a case, the child's
    // name is already known when the first cards are built.
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { setAvatars(avatars); }));
    if (dependencies_.modes)
        subscriptions_.add(
            dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) { setModes(modes); }));

    timer_ = new QTimer(this);
    // The interval runs from the opening of the tab, not from the full minute: opened at 10:00:40,
    // it ticks at 40 seconds past, so the marker can trail the clock by less than a minute.
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, [this] { refreshNow(); });
    timer_->start();
}

// Deliveries and ticks are stopped first so that none reaches a half-destroyed tab. The cards are
// then deleted by hand, since the QWidget destructor would delete them only after this class's
// members, including dependencies_, are gone.
AvatarProfilesTab::~AvatarProfilesTab() {
    subscriptions_.clear();
    timer_->stop();
    // The cards refer to the dependencies: they go first.
    delete cardsBox_;
    cardsBox_ = nullptr;
}

int AvatarProfilesTab::todayIndex() const {
    const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime::currentDateTime();
    // Qt counts Monday as 1 and Sunday as 7, so Wednesday gives 3 - 1 = 2. An invalid date gives
    // 0, which the clamp turns from -1 into 0, keeping the result usable as an index.
    return std::clamp(now.date().dayOfWeek() - 1, 0, 6);
}

// Replaces all seven labels to move the "today" suffix, then restores the object names and the
// selected tab.
void AvatarProfilesTab::refreshTabs() {
    const QStringList names = AppConstants::DAYS_FULL_MODES();
    std::vector<MaterialTab> tabs;
    const QString todayText = u" ("_s + locText(u"date_selection_type"_s, u"today"_s).toLower() + u")"_s;
    for (int i = 0; i < 7; ++i) tabs.push_back({.label = names.value(i) + (i == today_ ? todayText : QString())});
    tabs_->setTabs(std::move(tabs), {});
    for (int i = 0; i < 7; ++i)
        if (QWidget* box = tabs_->tabLabel(i)) box->setObjectName(u"days_tab_"_s + names.value(i).toLower());
    // selected_ is the reference and the tab bar follows it; the callback this may trigger finds
    // the same index and does nothing more.
    if (tabs_->currentIndex() != selected_) tabs_->tabBar()->setCurrentIndex(selected_);
}

// Serves both a click on a tab and a call from code. Indexes outside 0 to 6 are ignored, which
// keeps selected_ valid for the weekday key lookup in refreshCards().
void AvatarProfilesTab::selectDay(int index) {
    if (index < 0 || index > 6) return;
    const bool moved = index != selected_;
    selected_ = index;
    // tabs_ is still null if the callback comes while the tabs are being constructed. The
    // comparison stops the bar and this method from calling each other endlessly.
    if (tabs_ && tabs_->currentIndex() != index) tabs_->tabBar()->setCurrentIndex(index);
    if (moved) refreshCards();
}

void AvatarProfilesTab::refreshNow() {
    const int today = todayIndex();
    if (today != today_) {
        // After midnight: the new day is today, and a parent who was looking at today
        // goes along with it.
        if (selected_ == today_) selected_ = today;
        // Overwritten only after the comparison above, which needs the old day. If Tuesday (1)
        // turns into Wednesday (2), a selection of 1 becomes 2, while a selection of Friday (4)
        // stays.
        today_ = today;
        refreshTabs();
    }
    refreshCards();
}

// A missing list is treated as an empty one, unlike in setModes(). If the child is not in the
// list, avatar_ stays empty and the cards are given an empty name. The whole family is kept
// because toggle() needs it to work out the link change.
void AvatarProfilesTab::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    family_ = avatars.value_or(std::vector<Avatar>());
    avatar_.reset();
    for (const Avatar& avatar : family_)
        if (avatar.id == avatarId_) avatar_ = avatar;
    refreshCards();
}

void AvatarProfilesTab::setModes(const std::optional<std::vector<Profile>>& modes) {
    // No list yet leaves the present cards alone, whereas an empty list is a real answer: it
    // removes the cards and ends the spinner.
    if (!modes) return;
    // With none held (the first list, or after an empty one) the order starts afresh.
    if (modes_.empty()) order_.reset();
    modes_ = order_.arrange(*modes, avatarId_);
    modesArrived_ = true;
    refreshCards();
}

QStringList AvatarProfilesTab::shownOrder() const {
    QStringList ids;
    for (const Profile& mode : modes_) ids.append(mode.id.value_or(QString()));
    return ids;
}

// The single place where cards are created, updated, removed and ordered. It does nothing before
// the first modes list, so callers need not check for that.
void AvatarProfilesTab::refreshCards() {
    if (!modesArrived_) return;
    stack_->setCurrentIndex(1);
    const QDateTime now = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime::currentDateTime();
    const platform::Timestamp stamp = dependencies_.now ? dependencies_.now() : platform::Timestamp();
    const QString dayKey = TimeSlot::weekdayKeys().at(selected_);
    const bool isToday = selected_ == today_;
    // To the minute, so a card repaints only when its marker moves.
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()), now.timeZone());
    QStringList hours;
    // The strip spreads these labels evenly, so the hours must be equally spaced: seven labels,
    // three hours apart, with 0 standing for midnight at the right end.
    for (int hour : {6, 9, 12, 15, 18, 21, 0})
        hours.append(
            TZDateTimeExtensions::toFriendlyTime(QDateTime(now.date(), QTime(hour, 0), now.timeZone()), true, false));
    const QString childName = avatar_ ? avatar_->name : QString();

    QHash<QString, QPointer<ChildModeCard>> kept;
    std::vector<ChildModeCard*> ordered;
    for (const Profile& mode : modes_) {
        const QString id = mode.id.value_or(QString());
        // take() removes the card from the old table, so whatever is left there after the loop
        // belongs to modes that are gone. A new id gives a null pointer and leads to a new card.
        QPointer<ChildModeCard> card = cards_.take(id);
        if (!card) card = new ChildModeCard(this, dependencies_, cardsBox_);
        card->present({.mode = mode,
                       .childName = childName,
                       .dayKey = dayKey,
                       .now = isToday ? std::optional<QDateTime>(minute) : std::nullopt,
                       .hours = hours},
                      avatarId_, stamp);
        kept.insert(id, card);
        ordered.push_back(card);
    }
    // Deleted at once, which also takes them out of the layout, so the comparison below sees only
    // the remaining cards.
    for (const auto& gone : std::as_const(cards_)) delete gone.data();
    cards_ = std::move(kept);
    // Laid out again only when the order changed.
    bool same = cardsColumn_->count() == int(ordered.size()) + 1;
    for (std::size_t i = 0; same && i < ordered.size(); ++i)
        same = cardsColumn_->itemAt(int(i))->widget() == ordered[i];
    if (same) return;
    while (cardsColumn_->count() > 0) delete cardsColumn_->takeAt(0);
    // The loop above deleted only the layout items; the cards still belong to cardsBox_ and are
    // added again in the new order.
    for (ChildModeCard* card : ordered) {
        cardsColumn_->addWidget(card);
        card->show();
    }
    cardsColumn_->addStretch(1);
}

// Not a coroutine itself: it reads its reference arguments and the tab's lists before returning
// and passes copies on, so a list that arrives during the wait cannot alter the change under way.
// Each refusal returns a task that yields false, without a toast.
QCoro::Task<bool> AvatarProfilesTab::toggle(const QString& modeId, bool on, QWidget* from) {
    std::optional<Profile> mode;
    // A mode without an id matches no modeId, not even an empty one, so its switch ends in the
    // refusal below.
    for (const Profile& candidate : modes_)
        if (candidate.id == modeId) mode = candidate;
    if (avatarId_.isEmpty()) {
        qDebug() << "avatarId is null";
        return []() -> QCoro::Task<bool> { co_return false; }();
    }
    if (!mode || mode->isPlaceholder()) return []() -> QCoro::Task<bool> { co_return false; }();
    return childModesToggle(dependencies_, from, *mode, avatarId_, on,
                            MemberModeLinks::change(*mode, avatarId_, on, family_));
}
