/*
 * Assembles the card in build(), which both constructors reach once options_ is filled. The
 * content goes from top to bottom: an optional label, the row with picture, name and rewards, an
 * optional row for people and checklist, and the caller's bottom widget. Parts that do not apply
 * are not created at all, so their pointers stay null and they take no spacing. The status and the
 * family's avatars are read at that time; a later change needs a new card.
 */
#include "app/widget/activity_cards/general_activity_card.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/activity_cards/activity_stateless_widgets.h"
#include "app/widget/due_time/due_time_widget.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The white bold label in a card's top-right corner.
class GeneralCardCornerLabel : public QLabel {
public:
    // The margins are part of the label's size hint, so the coloured shape drawn behind the text
    // reaches 8 pixels past it at the sides and 2 above and below. The text colour goes through
    // the palette because QLabel draws plain text with WindowText.
    GeneralCardCornerLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setFont(KitFonts::bold(11));
        setContentsMargins(8, 2, 8, 2);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, KitColors::kOnColour);
        setPalette(palette);
    }

protected:
    // Draws the background first and lets QLabel put the text on top. The inner block ends the
    // painter before the base class opens its own, since Qt allows one active painter on a widget
    // at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(KitColors::kActivityBrand);
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        QLabel::paintEvent(event);
    }
};
}  // namespace

GeneralActivityCard::GeneralActivityCard(Options options, QWidget* parent)
    : ActivityCardFrame({.fill = KitColors::kSurface, .border = KitColors::kBorder, .radius = 16}, {}, parent),
      options_(std::move(options)) {
    build();
}

// Leaves now, onOpen and trailing unset, so a card made this way has no due-time badge and no open
// handler.
GeneralActivityCard::GeneralActivityCard(const Activity& activity, const std::vector<Avatar>& avatars, QWidget* actions,
                                         QWidget* parent)
    : GeneralActivityCard(Options{.avatars = avatars, .activity = activity, .bottom = actions}, parent) {}

// Takes the same route from status to badge to glyph as the badge widgets, so painted rows and
// cards cannot drift apart.
char16_t GeneralActivityCard::statusGlyph(ActivityStatusEnum status) {
    return ActivityStatelessWidgets::look(ActivityStatelessWidgets::badgeFor(status)).glyph;
}

void GeneralActivityCard::build() {
    const Activity& activity = options_.activity;
    const QString name = activity.instance.displayName();
    setObjectName(u"tid_general_activity_card"_s);
    setAccessibleName(name);
    // Kept in a member because it decides both the tint and the label below and is also offered to
    // callers.
    createdByChild_ = activity.isManuallyCreatedByKid(options_.avatars);
    // The frame was already constructed with the plain look, so the tint replaces it here. The
    // radius is repeated because setLook is given a whole new look.
    if (createdByChild_)
        setLook({.fill = KitColors::withAlpha(KitColors::kActivityBrand, 0.1),
                 .border = KitColors::withAlpha(KitColors::kActivityBrand, 0.1),
                 .radius = 16});
    if (options_.onOpen) setOnOpen([this] { options_.onOpen(options_.activity); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    if (createdByChild_) {
        auto* label =
            new GeneralCardCornerLabel(locText(u"child_style_activity_card"_s, u"label_created_by_child"_s), this);
        label->setObjectName(u"tid_created_by_child_"_s + name);
        column->addWidget(label, 0, Qt::AlignRight);
    }

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    // Grey and veil depend on different statuses, so a picture never gets both. The calendar badge
    // appears for an occurrence, which has a parent schedule, as well as for an activity with
    // calendars of its own.
    picture_ = new ActivityCardPicture({.reference = activity.instance.img,
                                        .side = 48,
                                        .radius = 8,
                                        .placeholderGlyph = 24,
                                        .brokenGlyph = 32,
                                        .grey = activity.status == ActivityStatusEnum::approved,
                                        .veil = activity.status == ActivityStatusEnum::approval_required,
                                        .calendarBadge = activity.parentScheduleId || !activity.calendars.empty()},
                                       this);
    picture_->setObjectName(u"tid_activity_picture_"_s + name);
    top->addWidget(picture_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    // Only these two statuses put a mark before the name; waiting for approval shows as the veil
    // on the picture instead.
    if (activity.status == ActivityStatusEnum::rejected)
        nameRow->addWidget(ActivityStatelessWidgets::rejectedIcon(this));
    else if (activity.status == ActivityStatusEnum::approved)
        nameRow->addWidget(ActivityStatelessWidgets::completedIcon(this));
    // A due time needs a clock to compare with and an activity that is not approved and not itself
    // the schedule. If one condition fails, dueTime_ stays null, so callers must check it.
    if (activity.status != ActivityStatusEnum::approved && !activity.isOriginalScheduledActivity() && options_.now) {
        auto* due = new DueTimeWidget({.now = options_.now}, AppStyleEnum::DEFAULT_STYLE, activity.timeSlot,
                                      activity.createdAt, ActivityCardParts::hasConsequences(activity), this);
        due->setObjectName(u"tid_activity_due_time_"_s + name);
        nameRow->addWidget(due);
        dueTime_ = due;
    }
    auto* nameLabel = ActivityCardParts::elidedLabel(name, KitFonts::bold(14), KitColors::kText, this);
    nameLabel->setObjectName(u"tid_activity_name_"_s + name);
    nameRow->addWidget(nameLabel, 1);
    texts->addLayout(nameRow);
    rewards_ = new ActivityRewards({.size = RewardSizeEnum::NORMAL, .activity = activity, .now = options_.now}, this);
    texts->addWidget(rewards_);
    top->addLayout(texts, 1);
    if (options_.trailing) {
        // From here the card owns the widget and deletes it with itself, so one trailing widget
        // cannot serve two cards: the second would take it from the first.
        options_.trailing->setParent(this);
        top->addWidget(options_.trailing, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    const std::vector<Avatar> assignees = ActivityCardParts::assigneesOf(options_.avatars, activity.belongSmartIds);
    const auto [ticked, items] = ActivityCardParts::checklistProgress(activity.instance);
    QWidget* people = ActivityCardParts::assigneesRow(assignees, this);
    // The people row may be null, so the second line is made when either part exists and left out
    // when both are missing.
    if (people || items > 0) {
        auto* second = new QHBoxLayout;
        if (people) second->addWidget(people);
        // The stretch keeps the checklist at the right edge even when there are no people on the
        // left.
        second->addStretch(1);
        if (items > 0) {
            // Progress goes into the translated text as one string, for example 2/5 for two ticked
            // items out of five.
            auto* checklist =
                new QLabel(StringExtensions::inject(locText(u"child_style_activity_card"_s, u"checklist"_s),
                                                    QString(QString::number(ticked) + u'/' + QString::number(items))),
                           this);
            checklist->setObjectName(u"tid_checklist_"_s + name);
            checklist->setFont(KitFonts::regular(12));
            QPalette palette = checklist->palette();
            palette.setColor(QPalette::WindowText, KitColors::kTextSecondary);
            checklist->setPalette(palette);
            second->addWidget(checklist);
        }
        column->addLayout(second);
    }
    if (options_.bottom) {
        // Taken over like the trailing widget, and added last so that it ends up below the
        // optional second line.
        options_.bottom->setParent(this);
        column->addWidget(options_.bottom);
    }
}
