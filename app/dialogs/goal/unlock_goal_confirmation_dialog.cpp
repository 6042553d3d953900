/*
 * Builds the last question before a purchase, complete in the constructor, from a goal and a
 * number of gems worked out by the caller. Each way out passes closeWith() a different value, or
 * none, and open() waits for the popup and turns that into an optional bool. Nothing is bought
 * here: the caller acts on the answer.
 */
#include "app/dialogs/goal/unlock_goal_confirmation_dialog.h"

#include "app/model/friendly_token_gems.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/buttons/unlock_goal_button.h"
#include "app/widget/labels/gem_amount.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/activity_image_widget_new.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString confirmUnlockText(const QString& key) { return locText(u"page_goal"_s, key); }

// Plain text shows markup in a goal's name as typed. The colour goes into the palette's WindowText
// role, with which QLabel draws its text.
QLabel* confirmUnlockLabel(const QString& text, int size, bool bold, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(bold ? KitFonts::bold(size) : KitFonts::regular(size));
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, color);
    label->setPalette(ink);
    return label;
}

// The note on a light orange ground.
class ConfirmUnlockNote : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The ground has to come first, as the text is drawn over it. The painter is ended before the
    // base class call because QLabel opens its own, and Qt allows only one active painter on a
    // widget at a time.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kGoalRejected, 0.1));
        painter.drawRoundedRect(rect(), 12, 12);
        painter.end();
        QLabel::paintEvent(event);
    }
};

}  // namespace

// gemsLeft is a snapshot: a balance that changes while the question is open does not alter the
// amount shown.
UnlockGoalConfirmationDialog::UnlockGoalConfirmationDialog(Goal goal, double gemsLeft, Dependencies dependencies,
                                                           QWidget* parent)
    : DialogFrame(parent) {
    setObjectName(u"tid_unlock_goal_confirmation"_s);
    const QString title = confirmUnlockText(u"unlock_goal_confirmation_title"_s);
    QVBoxLayout* outer = sheetColumn(title, 20);
    auto* body = new QWidget(this);
    outer->addWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);

    auto* picture =
        new ActivityImageWidgetNew({.imageUrl = goal.img, .radius = 16, .size = kPictureSide, .noBorder = true}, this);
    column->addWidget(picture, 0, Qt::AlignHCenter);

    const QString name = goal.displayName();
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addStretch(1);
    // The parameter is this constructor's own copy, so its content can be moved out;
    // dependencies.speeker must not be read after this line.
    auto* speeker = new Speeker(std::move(dependencies.speeker), name, this);
    speeker->setObjectName(u"tid_goal_speeker"_s);
    nameRow->addWidget(speeker);
    QLabel* nameLabel = confirmUnlockLabel(name, 20, true, KitColors::kText, this);
    nameLabel->setObjectName(u"tid_activity_name"_s);
    nameLabel->setWordWrap(true);
    nameRow->addWidget(nameLabel);
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    auto* leftRow = new QHBoxLayout;
    leftRow->setSpacing(6);
    leftRow->addStretch(1);
    leftRow->addWidget(confirmUnlockLabel(confirmUnlockText(u"youll_have"_s), 15, false, KitColors::kText, this));
    // The preview's footer uses the same conversion, so the same value reads the same in both
    // dialogs.
    auto* left = new GemAmount({.text = FriendlyTokenGems::toFriendlyPoints(gemsLeft), .iconSize = 18}, this);
    left->setObjectName(u"tid_unlock_gems_left"_s);
    leftRow->addWidget(left);
    leftRow->addWidget(confirmUnlockLabel(confirmUnlockText(u"gems_left"_s), 15, false, KitColors::kText, this));
    leftRow->addStretch(1);
    column->addLayout(leftRow);

    // The press only closes the dialog with true. No affordability is passed, because GoalPreview
    // has checked canUnlock before it asks.
    unlock_ = UnlockGoalButton::make({.testId = u"global::unlock"_s,
                                      .cost = goal.cost,
                                      .onPressed = [this] { closeWith(QVariant(true)); },
                                      .width = kButtonWidth},
                                     this);
    column->addWidget(unlock_, 0, Qt::AlignHCenter);
    setSubmitButton(unlock_);

    // The pieces are joined with single spaces: a cost of 50 gives "50", then the lower-cased word
    // for gems, then the sentence about the parent's approval.
    auto* note = new ConfirmUnlockNote(QString::number(goal.cost) + u' ' + locText(u"global"_s, u"gems"_s).toLower() +
                                           u' ' + confirmUnlockText(u"go_on_hold_until_parent_approves"_s),
                                       this);
    note->setObjectName(u"tid_unlock_note"_s);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    // The margins move only the text inwards. paintEvent() still fills the whole rect, so they
    // become the padding inside the coloured box.
    note->setContentsMargins(16, 12, 16, 12);
    note->setFont(KitFonts::regular(14));
    column->addWidget(note);

    // A valid false, unlike the close by Esc, which carries no value. GoalPreview treats the two
    // alike, but another caller of open() can tell them apart.
    notNow_ = TextButtonT(
        u"app_rating::not_now"_s, locText(u"app_rating"_s, u"not_now"_s), [this] { closeWith(QVariant(false)); }, this);
    column->addWidget(notNow_, 0, Qt::AlignHCenter);
    setEscapeAction([this] { closeWith(); });
    setPreferredWidth(480);
}

// The validity check comes before toBool(), which would turn an invalid value into false and so
// make a dismissed question look like a "not now".
QCoro::Task<std::optional<bool>> UnlockGoalConfirmationDialog::open(QWidget* from, Goal goal, double gemsLeft,
                                                                    Dependencies dependencies) {
    auto* dialog = new UnlockGoalConfirmationDialog(std::move(goal), gemsLeft, std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    if (!result || !result->isValid()) co_return std::nullopt;
    co_return result->toBool();
}
