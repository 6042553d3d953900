/*
 * Shows a scrolling column with one card per child, each offering the templates tagged with the
 * child's age, and reports picks as a changed record. A pick goes from the card's list through the
 * record's onChangeActivityTemplate() to edit(), which stores the result, redraws and emits
 * recordChanged. Records from outside come in through setRecord(), which redraws without emitting,
 * and new templates through setTemplates(). These routes meet in showRecord(), which updates the
 * cards in place or replaces them, because a card keeps copies of the name, age, index and
 * templates it was made with.
 */
#include "app/ui/mobile_get_started/onboarding_activities_step.h"

#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/model/friendly_token_gems.h"
#include "app/ui/mobile_get_started/onboarding_card.h"
#include "app/utils/app_time_zone.h"
#include "app/utils/device_clock.h"
#include "app/utils/loc_key.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"page_login"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QString kAssignActivityPicture = u":/assets/images/mobile_onboarding/assign_activity_web.png"_s;
// Has to fit what activityEntry() lays out: the 48 pixel picture plus margins of 4 above and 4
// below make 56.
constexpr int kActivityEntryHeight = 56;
// The step lies on the wizard's blue gradient; its cards are white.
const QColor kActivitiesOnGradientSecondary = KitColors::kOnStartGradientQuiet;
constexpr int kActivityEntryPicture = 48;
constexpr int kActivityIconSize = 16;
constexpr char16_t kActivityArrowGlyph = 0xe5c8;  // arrow_forward

// Without a parent the label belongs to nobody until a layout or widget takes it, as
// explanationLine() does with its parts.
QLabel* activitiesText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A one-line text cut with an ellipsis to the width it gets.
class ActivityEntryName : public QWidget {
public:
    // The size hint is the full text width, but the small minimum lets a layout squeeze the widget
    // down to 40 pixels. The accessible name keeps the whole text even when the painted one is
    // cut. It is read from text_, since the parameter has been moved from.
    explicit ActivityEntryName(QString text) : text_(std::move(text)) {
        setFont(KitFonts::regular(15));
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setAccessibleName(text_);
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()}; }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(KitColors::kText);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
};

// One template of the list as its entry shows it: picture, name and reward.
QWidget* activityEntry(const ActivityTemplate& entry) {
    // Has no parent here: the view takes ownership when the entry is set as an index widget.
    auto* widget = new QWidget;
    widget->setObjectName(u"tid_activity_entry_"_s + entry.id.value_or(QString()));
    // The entry covers its row, so it has to let the mouse through; otherwise hovering and
    // clicking would not reach the list below.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(10);
    row->addWidget(new ActivityImageWidgetNew(
        {.imageUrl = entry.templateContent.img, .radius = 12, .size = kActivityEntryPicture, .noBorder = true}));
    const QString name = entry.templateContent.displayName();
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new ActivityEntryName(name));
    text->addWidget(new ActivityRewards({.reward = entry.reward, .size = RewardSizeEnum::SMALL, .displayName = name}));
    row->addLayout(text, 1);
    return widget;
}

// The list's rows are drawn by their entry widgets; the row itself shows only where the
// pointer or the keyboard is.
class ActivityEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base method is not called, as it would draw the item's own text underneath the entry
    // widget.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver))
            painter->fillRect(option.rect, KitColors::withAlpha(KitColors::kPrimaryLight, 0.24));
    }
};

// The picture under a single child's card; our own drawing when the packaged one is absent.
class AssignActivityPicture : public QWidget {
public:
    AssignActivityPicture() : picture_(kAssignActivityPicture) {
        setObjectName(u"tid_assign_activity_picture"_s);
        setMinimumHeight(140);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!picture_.isNull()) {
            // Fitted inside the widget, centred across and resting on the bottom edge. An 800 by
            // 200 picture in a 400 by 200 widget becomes 400 by 100 and is drawn at x 0, y 100.
            const QPixmap scaled = picture_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            painter.drawPixmap((width() - scaled.width()) / 2, height() - scaled.height(), scaled);
            return;
        }
        // A chore card earning tokens that turn into screen time.
        const qreal side = std::min<qreal>(height() - 16, 120);
        // The panel is three sides wide and ends 8 pixels above the bottom. At the minimum height
        // of 140, side is min(124, 120) = 120, so in a width of 400 the panel starts at x 20, y 12
        // and measures 360 by 120.
        const QRectF area((width() - side * 3) / 2, height() - side - 8, side * 3, side);
        QPainterPath panel;
        panel.addRoundedRect(area, 20, 20);
        painter.fillPath(panel, KitColors::withAlpha(KitColors::kPrimary, 0.08));
        // Positions inside the panel are multiples of side from its left edge. With side 120 the
        // icon is 54, the token spans 36 to 90, the arrow 114 to 210 and the screen 240 to 330,
        // all within the 360 of the panel.
        const qreal icon = side * 0.45;
        // Asked for at the widget's pixel ratio, so that it stays sharp on a scaled display.
        const QPixmap token = ActivityRewards::tokenIcon(int(icon), devicePixelRatioF());
        painter.drawPixmap(QPointF(area.left() + side * 0.3, area.center().y() - icon / 2), token);
        painter.setPen(QPen(KitColors::kPrimary, 3, Qt::SolidLine, Qt::RoundCap));
        const qreal y = area.center().y();
        painter.drawLine(QPointF(area.left() + side * 0.95, y), QPointF(area.left() + side * 1.75, y));
        painter.drawLine(QPointF(area.left() + side * 1.6, y - 8), QPointF(area.left() + side * 1.75, y));
        painter.drawLine(QPointF(area.left() + side * 1.6, y + 8), QPointF(area.left() + side * 1.75, y));
        const QRectF screen(area.left() + side * 2.0, y - icon * 0.6, side * 0.75, icon * 1.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kPrimary);
        painter.drawRoundedRect(screen, 6, 6);
        // A smaller rectangle painted over the first one leaves a frame 4 pixels wide.
        painter.setBrush(KitColors::kOnColour);
        painter.drawRoundedRect(screen.adjusted(4, 4, -4, -4), 3, 3);
    }

private:
    QPixmap picture_;
};
}  // namespace

// One child's starter activity: the list of templates that suit the child and, when it
// helps, what tokens and gems are. Made again when the child or the templates change.
class OnboardingActivityCard : public OnboardingCard {
public:
    // Copies what it needs from child, because the step replaces its record on every edit. The
    // body creates list_ and the explanation panel before it calls display(), which relies on
    // both.
    OnboardingActivityCard(OnboardingActivitiesStep* step, const OnboardingChildEntity& child, int index,
                           const std::vector<ActivityTemplate>& templates)
        : OnboardingCard(step),
          step_(step),
          childId_(child.id),
          name_(child.name),
          age_(child.realKidAgeAt(OnboardingActivitiesStep::currentYear())),
          index_(index),
          suitable_(OnboardingActivitiesStep::templatesForAge(templates, age_)) {
        setObjectName(u"tid_activity_card_"_s + QString::number(index));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(8);
        auto* title = activitiesText(StringExtensions::inject(loc(u"assign_activity_to_label"_s), child.name),
                                     KitFonts::bold(16), KitColors::kText, this);
        title->setObjectName(kLocPage + u"::assign_activity_to_label"_s);
        title->setWordWrap(true);
        layout->addWidget(title);

        const QString label = suitable_.empty() ? loc(u"no_activities_label"_s) : loc(u"select_activity_label"_s);
        // The card hands its pick to the step and does not update itself: edit() comes back
        // through showRecord(). It may also replace this very card, so the callback does nothing
        // after that call. index_ tells the record which child is meant, which is why a card whose
        // position no longer fits has to be made again.
        list_ = new InputDropdownField<ActivityTemplate>(
            {.label = label,
             .items = suitable_,
             .value = chosen(child),
             .onChanged =
                 [this](const ActivityTemplate& choice) {
                     step_->edit(step_->record().onChangeActivityTemplate(choice.id.value_or(QString()), index_));
                 },
             .itemLabel = [](const ActivityTemplate& entry) { return entry.templateContent.displayName(); },
             .id = u"tid_dropdown_select_activity"_s,
             .itemHeight = kActivityEntryHeight},
            this);
        list_->setAccessibleName(label);
        // The entry widgets need a list view; with another kind of view this dressing is skipped
        // and the field keeps its own rows.
        if (auto* view = qobject_cast<QListView*>(list_->comboBox()->view())) {
            // A view does not own its delegate, so the delegate gets the view as parent to be
            // deleted with it.
            view->setItemDelegate(new ActivityEntryDelegate(view));
            view->setMinimumWidth(320);
            // Relies on the model having the rows in the order of suitable_: row 0 gets the entry
            // for suitable_[0], and so on.
            for (int row = 0; row < int(suitable_.size()); ++row)
                view->setIndexWidget(view->model()->index(row, 0), activityEntry(suitable_[std::size_t(row)]));
        }
        layout->addWidget(list_);

        // Has to exist before the first explanationLine() call, which makes its line a child of
        // this panel.
        explanation_ = new OnboardingRoundedPanel(KitColors::kSurfaceGrey, 12, this);
        explanation_->setObjectName(u"tid_activity_explanation_"_s + QString::number(index));
        explanationLayout_ = new QVBoxLayout(explanation_);
        explanationLayout_->setContentsMargins(12, 10, 12, 10);
        explanationLayout_->setSpacing(6);
        // The general explanation of tokens and gems is the same for each child, so the first card
        // alone carries it. The number put into the token text is 300 / 60 = 5 minutes.
        if (index == 0) {
            explanationLayout_->addWidget(explanationLine(
                u"tid_token_explainer"_s,
                {ActivityRewards::symbolLabel(ActivityRewards::tokenIcon(kActivityIconSize)),
                 wrapped(u" "_s + StringExtensions::inject(loc(u"token_play_time_explainer"_s),
                                                           qint64(OnboardingActivitiesStep::kSecondsPerToken / 60)))}));
            explanationLayout_->addWidget(explanationLine(
                u"tid_gems_explainer"_s, {ActivityRewards::symbolLabel(ActivityRewards::gemIcon(kActivityIconSize)),
                                          wrapped(u" "_s + loc(u"gems_explainer"_s))}));
        }
        layout->addWidget(explanation_);
        display(child, index);
    }

    // Whether the card still shows this child with the same templates to offer.
    bool shows(const OnboardingChildEntity& child, int index) const {
        // The chosen template is left out, since display() can change it in place. The age is
        // worked out again from the clock, so a card made before New Year no longer fits once the
        // child's age moves on. A new template list is not noticed here; showRecord() is told of
        // it by its parameter.
        return child.id == childId_ && child.name == name_ && index == index_ &&
               child.realKidAgeAt(OnboardingActivitiesStep::currentYear()) == age_;
    }

    // Brings the list and the explanation in line with the child's record. It can run any number
    // of times on the same card, because the line of the previous choice is removed before a new
    // one is built.
    void display(const OnboardingChildEntity& child, int) {
        const std::optional<ActivityTemplate> choice = chosen(child);
        // After the user's own pick the list already holds the value and is left untouched.
        if (list_->currentValue() != choice) {
            list_->setValue(std::nullopt);
            list_->setValue(choice);
        }
        // Deleting a widget also takes it out of its layout. The pointer is cleared because a
        // choice without tokens builds no new line, and the next call would otherwise delete the
        // old one twice.
        delete templateLine_;
        templateLine_ = nullptr;
        // Both amounts are 0 when nothing is chosen or the template has no reward, so the tests
        // below need no further null checks.
        const double tokens = choice && choice->reward ? choice->reward->tokens : 0;
        const double gems = choice && choice->reward ? choice->reward->gems : 0;
        // The line is built around the tokens, with gems merely appended. A reward of 1.5 tokens
        // is shown as the time for llround(1.5 * 300) = 450 seconds.
        if (tokens > 0) {
            std::vector<QWidget*> parts{
                activitiesText(choice->templateContent.displayName() + u' ', KitFonts::bold(14), KitColors::kText),
                arrow(), plain(u" "_s + FriendlyTokenGems::toFriendlyPoints(tokens) + u' '),
                ActivityRewards::symbolLabel(ActivityRewards::tokenIcon(kActivityIconSize)),
                plain(u" ≈ "_s + IntExtensions::formatSecondsToHm(
                                     std::llround(tokens * double(OnboardingActivitiesStep::kSecondsPerToken))))};
            if (gems > 0) {
                parts.push_back(plain(u" + "_s + FriendlyTokenGems::toFriendlyPoints(gems) + u' '));
                parts.push_back(ActivityRewards::symbolLabel(ActivityRewards::gemIcon(kActivityIconSize)));
            }
            templateLine_ = explanationLine(u"tid_template_explanation"_s, parts);
            explanationLayout_->addWidget(templateLine_);
        }
        // The first card keeps its panel for the general explanation; on the others an empty panel
        // would be left without tokens.
        explanation_->setVisible(index_ == 0 || tokens > 0);
    }

private:
    // Looks at the first id alone. The result is empty if the child has none or if that template
    // is not among those for the child's age; the record keeps the id in that case, and the list
    // simply shows no choice.
    std::optional<ActivityTemplate> chosen(const OnboardingChildEntity& child) const {
        if (child.activityTemplateIds.isEmpty()) return std::nullopt;
        const QString& id = child.activityTemplateIds.first();
        for (const ActivityTemplate& entry : suitable_)
            if (entry.id == id) return entry;
        return std::nullopt;
    }

    static QLabel* plain(const QString& text) { return activitiesText(text, KitFonts::regular(14), KitColors::kText); }
    // A sentence that takes the rest of its line and wraps.
    static QLabel* wrapped(const QString& text) {
        QLabel* label = plain(text);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return label;
    }
    // The glyph is a private-use character of the icon font, which means nothing when read aloud,
    // so a real arrow serves as the accessible name.
    static QLabel* arrow() {
        auto* label = activitiesText(MaterialIcons::glyph(kActivityArrowGlyph), MaterialIcons::font(kActivityIconSize),
                                     KitColors::kText);
        label->setAccessibleName(u"→"_s);
        return label;
    }

    // A line of texts and icons; its accessible name reads the texts in order.
    QWidget* explanationLine(const QString& id, const std::vector<QWidget*>& parts) {
        // Takes over the parts through the row layout. A wrapping label gets the stretch and so
        // the rest of the width; if there is none, a stretch at the end keeps the parts together
        // on the left.
        auto* line = new QWidget(explanation_);
        line->setObjectName(id);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        QString spoken;
        bool filled = false;
        for (QWidget* part : parts) {
            auto* text = qobject_cast<QLabel*>(part);
            filled = filled || (text && text->wordWrap());
            row->addWidget(part, text && text->wordWrap() ? 1 : 0, Qt::AlignVCenter);
            // A label's accessible name wins over its text, so the arrow is read as "→". Labels
            // with a picture or without text add nothing.
            if (text && !text->text().isEmpty() && text->pixmap().isNull())
                spoken += text->accessibleName().isEmpty() ? text->text() : text->accessibleName();
        }
        if (!filled) row->addStretch(1);
        line->setAccessibleName(spoken);
        return line;
    }

    OnboardingActivitiesStep* step_;
    QString childId_;
    QString name_;
    // Has to stay declared before suitable_: members are initialised in this order, and the
    // constructor filters the templates by age_.
    int age_;
    int index_;
    std::vector<ActivityTemplate> suitable_;
    InputDropdownField<ActivityTemplate>* list_;
    QWidget* explanation_;
    QVBoxLayout* explanationLayout_;
    // Null while no line is shown. The line is a child of explanation_, so it also goes when the
    // card does.
    QWidget* templateLine_ = nullptr;
};

OnboardingActivitiesStep::OnboardingActivitiesStep(OnboardingEntity record, std::vector<ActivityTemplate> templates,
                                                   QWidget* parent)
    : QWidget(parent), record_(std::move(record)), templates_(std::move(templates)) {
    setObjectName(u"tid_onboarding_activities_step"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* title =
        activitiesText(loc(u"assign_activities_step_title"_s), KitFonts::bold(24), KitColors::kOnColour, this);
    title->setObjectName(kLocPage + u"::assign_activities_step_title"_s);
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* subtitle = activitiesText(loc(u"assign_activities_step_subtitle"_s), KitFonts::regular(14),
                                    kActivitiesOnGradientSecondary, this);
    subtitle->setObjectName(kLocPage + u"::assign_activities_step_subtitle"_s);
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"tid_activities_list"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cards = new QWidget;
    cardsLayout_ = new QVBoxLayout(cards);
    cardsLayout_->setContentsMargins(0, 0, 6, 0);
    cardsLayout_->setSpacing(12);
    picture_ = new AssignActivityPicture;
    // Picture and stretch are added first and stay behind the cards, which showRecord() inserts
    // from position 0. The stretch is there to take spare height while the picture is hidden.
    cardsLayout_->addWidget(picture_, 1);
    cardsLayout_->addStretch(0);
    scroll->setWidget(cards);
    // The gradient shows between the cards (setWidget has just filled it).
    scroll->viewport()->setAutoFillBackground(false);
    cards->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    // Makes the first cards the same way as later ones, so cardsLayout_ and picture_ have to be
    // set by now.
    showRecord(true);
}

OnboardingActivitiesStep::~OnboardingActivitiesStep() = default;

// The year comes from the device clock in the app's time zone. The cards use it both when made and
// when checked, so the two ages can be compared.
int OnboardingActivitiesStep::currentYear() { return AppTimeZone::fromMillis(DeviceClock::nowMillis()).date().year(); }

// A template suits if its tags contain the age written in digits: for 7 it looks for "7". Without
// a match the result is empty, and the card then shows the label for no activities.
std::vector<ActivityTemplate> OnboardingActivitiesStep::templatesForAge(const std::vector<ActivityTemplate>& templates,
                                                                        int age) {
    const QString tag = QString::number(age);
    std::vector<ActivityTemplate> suitable;
    for (const ActivityTemplate& entry : templates)
        if (entry.tags.contains(tag)) suitable.push_back(entry);
    return suitable;
}

// Does not emit recordChanged, so a listener that hands the emitted record straight back here
// causes no loop; the equality test ends that call early.
void OnboardingActivitiesStep::setRecord(OnboardingEntity record) {
    if (record == record_) return;
    record_ = std::move(record);
    showRecord(false);
}

void OnboardingActivitiesStep::setTemplates(std::vector<ActivityTemplate> templates) {
    // The same list arriving again must not rebuild the cards, as that would take away a list the
    // user has open.
    if (templates == templates_) return;
    templates_ = std::move(templates);
    showRecord(true);
}

bool OnboardingActivitiesStep::validate() { return true; }

// Picking what is already chosen changes nothing and emits nothing. The signal comes last, when
// record_ and the cards already agree.
void OnboardingActivitiesStep::edit(OnboardingEntity record) {
    if (record == record_) return;
    record_ = std::move(record);
    showRecord(false);
    Q_EMIT recordChanged(record_);
}

void OnboardingActivitiesStep::showRecord(bool templatesChanged) {
    const auto& children = record_.children;
    // The sizes are compared first, so the loop cannot index past the end of cards_.
    bool same = !templatesChanged && children.size() == cards_.size();
    for (std::size_t i = 0; same && i < children.size(); ++i) same = cards_[i]->shows(children[i], int(i));
    if (!same) {
        for (OnboardingActivityCard* card : cards_) {
            // The list of the card may be the one whose choice brought us here.
            card->hide();
            card->deleteLater();
        }
        cards_.clear();
        for (std::size_t i = 0; i < children.size(); ++i) {
            auto* card = new OnboardingActivityCard(this, children[i], int(i), templates_);
            // Old cards remain in the layout, hidden, until the event loop deletes them. With old
            // cards A and B, new cards C and D go in at 0 and 1, giving C, D, A, B, picture,
            // stretch, so the visible order is right at once.
            cardsLayout_->insertWidget(int(i), card);
            cards_.push_back(card);
        }
    } else {
        for (std::size_t i = 0; i < children.size(); ++i) cards_[i]->display(children[i], int(i));
    }
    // Shown for exactly one child; with several, the cards get the room, and without children
    // there is none either.
    picture_->setVisible(children.size() == 1);
}
