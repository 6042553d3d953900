/*
 * Shows one member's modes as a scrolling column of cards, each with the week's time slots and a
 * switch for whether the mode is linked to that member. Avatars and modes arrive from live
 * sources, and an accepted change ends in refresh(), which keeps the spinner up until both the
 * member and the modes are known, then matches the cards to the list by mode id. Cards pass taps
 * to the tab, which holds the one expanded id and starts the writes. A tapped switch waits for the
 * changed links to come back through the modes list. Cards borrow the tab's dependencies by
 * reference, so the tab destroys them before its own members go.
 */
#include "app/ui/mobile_settings/mobile_avatar_modes_settings_tab.h"

#include "app/constants/app_constants.h"
#include "app/extensions/string_extensions.h"
#include "app/model/time_slot.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/material_icons.h"
#include "app/widget/panels/rounded_box.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"
#include "app/widget/user_card/mode_image_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kMemberModesPage = u"page_user"_s;
// Texts come from the member page's group unless another page is passed.
QString memberModesText(const QString& key, const QString& page = kMemberModesPage) { return locText(page, key); }

constexpr char16_t kMemberModesEditGlyph = 0xe3c9;     // edit
constexpr char16_t kMemberModesOutwardGlyph = 0xe89e;  // open_in_new
constexpr char16_t kMemberModesDownGlyph = 0xe5cf;     // expand_more
constexpr char16_t kMemberModesUpGlyph = 0xe5ce;       // expand_less

// A flat link: icon and text in `colour`, focusable, Enter and Space press it.
QPushButton* memberModesLink(const QString& id, const QString& text, char16_t glyph, const QColor& colour,
                             bool iconAfter, QWidget* parent) {
    auto* link = new QPushButton(text, parent);
    link->setObjectName(id);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setIcon(MaterialIcons::icon(glyph, 16, colour));
    link->setIconSize(QSize(16, 16));
    // Qt puts a button's icon on the leading side, so a right-to-left layout places it after the
    // text.
    if (iconAfter) link->setLayoutDirection(Qt::RightToLeft);
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, colour);
    link->setPalette(palette);
    link->setAccessibleName(text);
    return link;
}

// The permission row: a tap anywhere on it while the mode is switched off for the
// family shows why its switch does not move.
class MemberModePermissionRow : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onBlockedTap;
    bool blocked = false;

protected:
    // The press is taken while blocked, so the release (the tap) comes here too.
    void mousePressEvent(QMouseEvent* event) override {
        if (blocked && event->button() == Qt::LeftButton)
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (blocked && event->button() == Qt::LeftButton && onBlockedTap) onBlockedTap();
        QWidget::mouseReleaseEvent(event);
    }
};

// Everything is taken by value because the coroutine suspends during the write: its frame then
// owns the callbacks, the id and the change, even if the card or tab that started it is gone.
// Without a write callback `stored` stays false and the failure toast is shown.
QCoro::Task<bool> memberModesWrite(MobileAvatarModesSettingsTab::ChangeLinks write,
                                   std::function<void(const ToastOptions&)> showToast, QString modeId,
                                   MemberModeLinks::Change change) {
    bool stored = false;
    if (write) {
        auto writing = write(std::move(modeId), change.add, change.remove);
        stored = co_await std::move(writing);
    }
    // Only what the store took is confirmed.
    if (showToast)
        showToast(stored ? ToastOptions{.text = locText(u"global"_s, u"message_save"_s), .type = ToastType::SUCCESS}
                         : ToastOptions{.text = locText(u"page_modes_view"_s, u"message_save_failed"_s),
                                        .type = ToastType::ERROR});
    // The switch follows the stored mode when the live list brings it.
    co_return false;
}

}  // namespace

// One mode's card: header, the week (today's row alone while collapsed), the toggle
// link and the member's switch.
class MemberModeSettingsCard : public RoundedBox {
public:
    // Only the empty column is set up here. The widgets that the other methods use exist after the
    // first setMode().
    MemberModeSettingsCard(MobileAvatarModesSettingsTab* tab, const MobileAvatarModesSettingsTab::Dependencies& deps,
                           QWidget* parent)
        : RoundedBox(parent), tab_(tab), deps_(deps) {
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(16, 12, 16, 8);
        column_->setSpacing(8);
    }

    // Brings the card up to date in place. Header, links and switch are rebuilt only when
    // something they were built from has changed; the week, the toggle link's text and the switch
    // value are set on each call.
    void setMode(const Profile& mode, const Avatar& member, const QString& todayKey, bool expanded,
                 const platform::Timestamp& now) {
        const QString id = mode.id.value_or(QString());
        const QString name = mode.displayName();
        const bool linked = MemberModeLinks::isLinked(mode, member.id);
        // `built_` is tested first because the child widgets are still null on the first call. A
        // changed link or time slot is not in this list, so the switch survives an ordinary
        // update, and the expand link is not deleted by the refresh its own click causes. The id
        // needs no comparison, since the tab hands a card the mode it is filed under.
        const bool rebuild = !built_ || name != name_ || member.name != nickname_ || mode.bgColor != colour_ ||
                             mode.icon != icon_ || mode.blocked != blocked_;
        if (rebuild) build(mode, member);
        mode_ = mode;
        // The week: rebuilt, it is a few labels.
        for (QWidget* old : week_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
        // Names and weekday keys are paired by index, so both lists must start on the same day.
        const QStringList names = AppConstants::DAYS_FULL_MODES();
        const QString todayText = u" ("_s + locText(u"date_selection_type"_s, u"today"_s).toLower() + u")"_s;
        auto* grid = static_cast<QVBoxLayout*>(week_->layout());
        for (int i = 0; i < 7; ++i) {
            const QString key = TimeSlot::weekdayKeys().at(i);
            const bool today = key == todayKey;
            // Collapsed, the loop adds the row whose key equals `todayKey` and skips the other
            // six.
            if (!expanded && !today) continue;
            auto* row = new QWidget(week_);
            row->setObjectName(u"tid_mode_"_s + name + u"_day_"_s + key);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            QLabel* dayName = TextT(std::nullopt, names.value(i) + (today ? todayText : QString()),
                                    TextStyle{.color = KitColors::kText,
                                              .fontSize = 14,
                                              .fontWeight = today ? std::optional<int>(QFont::Bold) : std::nullopt},
                                    row);
            // Long names wrap rather than push the card wider than the sheet.
            dayName->setWordWrap(true);
            // With the horizontal policy ignored, the label's text width is not used as a size
            // hint; the name takes what the fixed 160 pixel slot column leaves.
            dayName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(dayName, 1, Qt::AlignTop);
            auto* slotsBox = new QWidget(row);
            slotsBox->setFixedWidth(160);
            auto* slotsColumn = new QVBoxLayout(slotsBox);
            slotsColumn->setContentsMargins(0, 0, 0, 0);
            slotsColumn->setSpacing(2);
            const std::vector<TimeSlot> slots = mode.getTimeSlots(key);
            QStringList lines;
            for (const TimeSlot& slot : slots) lines.append(slot.toFriendlyString(now));
            // One label holds the whole day, a line per slot: two slots give two lines, and a day
            // without slots shows the "not available" text in the secondary colour.
            QLabel* times =
                TextT(std::nullopt, slots.empty() ? memberModesText(u"not_available"_s) : lines.join(u'\n'),
                      TextStyle{.color = slots.empty() ? KitColors::kTextSecondary : KitColors::kText, .fontSize = 14},
                      slotsBox);
            times->setWordWrap(true);
            slotsColumn->addWidget(times);
            line->addWidget(slotsBox);
            grid->addWidget(row);
        }
        more_->setText(locText(u"switch_mode"_s, expanded ? u"hide_all"_s : u"show_all"_s));
        more_->setIcon(MaterialIcons::icon(expanded ? kMemberModesUpGlyph : kMemberModesDownGlyph, 16, colourOf(mode)));
        more_->setAccessibleName(more_->text());
        expanded_ = expanded;
        // Set after any rebuild, so a fresh switch gets the stored state as well. This is also
        // where a successful write becomes visible, once the modes list arrives with the new
        // links.
        toggle_->setValue(linked);
        toggle_->setDisabled(mode.blocked);
        // The row takes over presses only while the mode is blocked; otherwise they get the
        // default widget handling.
        permission_->blocked = mode.blocked;
        (void)id;
    }

    SwitchField* toggle() const { return toggle_; }

private:
    // A blocked mode loses its own colour, so the links match its greyed header.
    static QColor colourOf(const Profile& mode) { return mode.blocked ? KitColors::kControlOff : mode.bgColor; }

    void build(const Profile& mode, const Avatar& member) {
        for (QLayoutItem* item = column_->takeAt(0); item; item = column_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        built_ = true;
        // These copies are what setMode() compares against. A new value shown by the widgets below
        // needs its own copy and comparison, or the card would keep showing the old one.
        name_ = mode.displayName();
        nickname_ = member.name;
        colour_ = mode.bgColor;
        icon_ = mode.icon;
        blocked_ = mode.blocked;
        // The click handlers capture the id by value, because `mode` is only a reference to the
        // caller's object and they run long after this call.
        const QString modeId = mode.id.value_or(QString());
        const QColor colour = colourOf(mode);

        auto* header = new QHBoxLayout;
        header->setSpacing(12);
        header->addWidget(
            new ModeImageWidget({.size = 40,
                                 .mode = mode,
                                 .color = mode.blocked ? std::optional<QColor>(KitColors::kControlOff) : std::nullopt},
                                this),
            0, Qt::AlignTop);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(0);
        QLabel* title = TextT(u"tid_mode_name_"_s + name_, QString(),
                              TextStyle{.color = mode.blocked ? KitColors::kControlOff : KitColors::kText,
                                        .fontSize = 16,
                                        .fontFamily = KitFonts::kBold,
                                        .fontWeight = QFont::Bold},
                              this);
        // The name is cut with an ellipsis at 360 pixels, measured in the label's own font, and
        // the tooltip carries it in full.
        title->setText(title->fontMetrics().elidedText(StringExtensions::toCapitalize(name_), Qt::ElideRight, 360));
        title->setToolTip(StringExtensions::toCapitalize(name_));
        titles->addWidget(title);
        // Without a callback to open a mode there is no edit link at all, rather than one that
        // does nothing.
        if (deps_.openMode) {
            QPushButton* edit = memberModesLink(u"tid_mode_edit_"_s + name_, locText(u"global"_s, u"edit"_s),
                                                kMemberModesEditGlyph, colour, false, this);
            QObject::connect(edit, &QPushButton::clicked, this, [this, modeId] {
                if (deps_.openMode) deps_.openMode(this, modeId);
            });
            titles->addWidget(edit, 0, Qt::AlignLeft);
        }
        header->addLayout(titles, 1);
        column_->addLayout(header);

        week_ = new QWidget(this);
        auto* weekColumn = new QVBoxLayout(week_);
        weekColumn->setContentsMargins(0, 0, 0, 0);
        weekColumn->setSpacing(4);
        column_->addWidget(week_);

        // The text is left empty here because it depends on the expanded state; setMode() fills it
        // in together with the arrow.
        more_ = memberModesLink(u"tid_show_all_"_s + name_, QString(), kMemberModesDownGlyph, colour, true, this);
        QObject::connect(more_, &QPushButton::clicked, this, [this, modeId] {
            // The card does not unfold itself but asks the tab. With card A open, a tap on B sends
            // B's id, and the refresh that follows folds A and unfolds B; a second tap on B sends
            // no id and folds it.
            if (tab_) tab_->setExpanded(expanded_ ? std::nullopt : std::optional<QString>(modeId));
        });
        column_->addWidget(more_, 0, Qt::AlignLeft);
        column_->addWidget(DialogFrame::divider(this));

        permission_ = new MemberModePermissionRow(this);
        permission_->setObjectName(u"tid_mode_permission_"_s + name_);
        permission_->onBlockedTap = [this] {
            if (tab_) tab_->showModeDisabled();
        };
        auto* line = new QHBoxLayout(permission_);
        line->setContentsMargins(0, 0, 0, 0);
        const QString allow = StringExtensions::inject(memberModesText(u"allow_mode_for"_s), member.name);
        QLabel* allowText =
            TextT(std::nullopt, allow, TextStyle{.color = KitColors::kTextMuted, .fontSize = 14}, permission_);
        allowText->setWordWrap(true);
        allowText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(allowText, 1);
        // The guard asks for the opposite of the value shown: a switch that is off requests on. It
        // is a plain function that returns a task, so its captures are read before anything
        // suspends. If the tab is gone it answers false.
        toggle_ = new SwitchField({.guard = [this, modeId]() -> QCoro::Task<bool> {
                                      if (!tab_) return []() -> QCoro::Task<bool> { co_return false; }();
                                      return tab_->toggle(modeId, !toggle_->value());
                                  }},
                                  permission_);
        toggle_->setObjectName(u"tid_switch_mode_"_s + name_ + u"_for_"_s + member.name);
        // The member's name must be heard in the switch's name. A text with a "{}" placeholder
        // already got it from the injection; one without has the name appended after a space.
        toggle_->setAccessibleName(
            locText(u"page_user"_s, u"allow_mode_for"_s).contains(u"{}"_s) ? allow : allow + u' ' + member.name);
        line->addWidget(toggle_);
        column_->addWidget(permission_);
        UIExtension::makeItGrey(this, mode.blocked);
        // The effect sits on the card itself, which outlives a rebuild, so it has to be removed
        // when a blocked mode becomes available again.
        if (!mode.blocked) setGraphicsEffect(nullptr);
    }

    QPointer<MobileAvatarModesSettingsTab> tab_;
    // Refers to the tab's own member, so a card must not outlive the tab.
    const MobileAvatarModesSettingsTab::Dependencies& deps_;
    QVBoxLayout* column_ = nullptr;
    QWidget* week_ = nullptr;
    QPushButton* more_ = nullptr;
    MemberModePermissionRow* permission_ = nullptr;
    SwitchField* toggle_ = nullptr;
    std::optional<Profile> mode_;
    bool built_ = false;
    // The state last drawn, read by the toggle link to decide between folding and unfolding.
    bool expanded_ = false;
    // From here down, the values the current widgets were built from.
    QString name_;
    QString nickname_;
    QColor colour_;
    qint64 icon_ = 0;
    bool blocked_ = false;
};

MobileAvatarModesSettingsTab::MobileAvatarModesSettingsTab(Dependencies dependencies, QString avatarId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_avatar_modes_tab"_s);
    stack_ = new QStackedLayout(this);
    auto* waiting = new QWidget(this);
    auto* waitingColumn = new QVBoxLayout(waiting);
    QLabel* spinner = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, waiting);
    spinner->setObjectName(u"tid_avatar_modes_spinner"_s);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    spinner_ = waiting;
    stack_->addWidget(waiting);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(12);

    auto* info = new RoundedBox(content, KitColors::withAlpha(KitColors::kPrimary, 0.08), QColor());
    info->setObjectName(u"tid_member_modes_info"_s);
    auto* infoColumn = new QVBoxLayout(info);
    infoColumn->setContentsMargins(12, 10, 12, 10);
    intro_ = new QLabel(info);
    intro_->setWordWrap(true);
    intro_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The intro is read as HTML, so whatever goes into it must be escaped first.
    intro_->setTextFormat(Qt::RichText);
    infoColumn->addWidget(intro_);
    if (dependencies_.openModesPage) {
        QPushButton* link =
            memberModesLink(kMemberModesPage + u"::modes_tooltip_ctr"_s, memberModesText(u"modes_tooltip_ctr"_s),
                            kMemberModesOutwardGlyph, KitColors::kPrimary, true, info);
        connect(link, &QPushButton::clicked, this, [this] {
            if (dependencies_.openModesPage) dependencies_.openModesPage(this);
        });
        infoColumn->addWidget(link, 0, Qt::AlignLeft);
    }
    column->addWidget(info);
    cardsBox_ = new QWidget(content);
    cardsColumn_ = new QVBoxLayout(cardsBox_);
    cardsColumn_->setContentsMargins(0, 0, 0, 0);
    cardsColumn_->setSpacing(12);
    column->addWidget(cardsBox_);
    column->addStretch(1);
    scroll->setWidget(content);
    // Added second, which gives the scroll area index 1; refresh() switches to it by that number.
    stack_->addWidget(scroll);
    stack_->setCurrentWidget(spinner_);

    // Subscribing comes last because a source may deliver at once, and the handlers lead to
    // refresh(), which uses the stack, the intro and the card column.
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { setAvatars(avatars); }));
    if (dependencies_.modes)
        subscriptions_.add(
            dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) { setModes(modes); }));
}

MobileAvatarModesSettingsTab::~MobileAvatarModesSettingsTab() {
    // Ending the subscriptions first keeps a late delivery from refreshing a half-destroyed tab.
    // The cards are then deleted by hand because members, the dependencies among them, are
    // destroyed before the QWidget base would delete its children.
    subscriptions_.clear();
    // The cards refer to the dependencies: they go first.
    delete cardsBox_;
    cardsBox_ = nullptr;
}

void MobileAvatarModesSettingsTab::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    // The member is looked up afresh on each delivery. A missing list counts as an empty family,
    // so the member is unknown and the tab returns to the spinner.
    avatar_.reset();
    family_ = avatars.value_or(std::vector<Avatar>());
    for (const Avatar& avatar : family_)
        if (avatar.id == avatarId_) {
            avatar_ = avatar;
            break;
        }
    refresh();
}

void MobileAvatarModesSettingsTab::setModes(const std::optional<std::vector<Profile>>& modes) {
    // Unlike the avatars, a missing modes list changes nothing: the last one stays on screen.
    if (!modes) return;
    modes_ = order_.arrange(*modes, avatarId_);
    refresh();
}

QStringList MobileAvatarModesSettingsTab::shownOrder() const {
    QStringList ids;
    // Empty until the first modes list has arrived; a mode without an id contributes an empty
    // string.
    if (modes_)
        for (const Profile& mode : *modes_) ids.append(mode.id.value_or(QString()));
    return ids;
}

void MobileAvatarModesSettingsTab::setExpanded(const std::optional<QString>& modeId) {
    // One card open at a time.
    expanded_ = modeId;
    refresh();
}

void MobileAvatarModesSettingsTab::refresh() {
    if (!modes_ || !avatar_) {
        stack_->setCurrentWidget(spinner_);
        return;
    }
    // The member's name is free text, so it is escaped before it is set between the bold tags.
    intro_->setText(memberModesText(u"modes_tooltip_text"_s).toHtmlEscaped() + u" <b>"_s +
                    avatar_->name.toHtmlEscaped() + u"</b>"_s);
    // Both clocks can be supplied from outside. Without them the day comes from the system's local
    // time and the slots are formatted against a default timestamp.
    const QDateTime today = dependencies_.dateTimeNow ? dependencies_.dateTimeNow() : QDateTime::currentDateTime();
    const QString todayKey = TimeSlot::weekdayKey(today.date().dayOfWeek());
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
    QHash<QString, QPointer<MemberModeSettingsCard>> kept;
    // Only the layout items are deleted; the card widgets stay children of the box and are added
    // again in the new order. Going backwards keeps each index valid while the count shrinks.
    for (int i = cardsColumn_->count() - 1; i >= 0; --i) delete cardsColumn_->takeAt(i);
    for (const Profile& mode : *modes_) {
        const QString id = mode.id.value_or(QString());
        // Taking a card out of `cards_` marks it as still wanted, so what remains after the loop
        // belongs to modes that are gone. With cards A, B and C and a new list of B and D, B is
        // reused, D is created, and A and C are deleted below.
        QPointer<MemberModeSettingsCard> card = cards_.take(id);
        if (!card) card = new MemberModeSettingsCard(this, dependencies_, cardsBox_);
        card->setMode(mode, *avatar_, todayKey, expanded_ == id, now);
        cardsColumn_->addWidget(card);
        // Qt keeps a child created under an already visible parent hidden until it is shown.
        card->show();
        kept.insert(id, card);
    }
    for (const auto& gone : std::as_const(cards_)) delete gone.data();
    cards_ = std::move(kept);
    stack_->setCurrentIndex(1);
}

// Looks the mode up in the current list instead of trusting the card, and answers false without a
// toast when it is unknown, blocked or a placeholder. This is not a coroutine itself: `modeId` is
// only a reference, and it is copied into memberModesWrite() before anything can suspend.
QCoro::Task<bool> MobileAvatarModesSettingsTab::toggle(const QString& modeId, bool on) {
    std::optional<Profile> mode;
    if (modes_)
        for (const Profile& candidate : *modes_)
            if (candidate.id == modeId) mode = candidate;
    if (!mode || mode->blocked || mode->isPlaceholder()) return []() -> QCoro::Task<bool> { co_return false; }();
    // The change is worked out from the links as they are now, with the whole family passed along,
    // and comes back as the links to add and to remove.
    return memberModesWrite(dependencies_.changeLinks, dependencies_.showToast, modeId,
                            MemberModeLinks::change(*mode, avatarId_, on, family_));
}

void MobileAvatarModesSettingsTab::showModeDisabled() {
    if (dependencies_.showToast)
        dependencies_.showToast({.text = locText(u"global"_s, u"message_mode_disabled"_s), .type = ToastType::WARNING});
}
