/*
 * Shows a row of five stars under a title and turns a pick into a rating handed to the owner's
 * callback. Picks of three or more go out at once; lower ones first wait on a coroutine that asks
 * for a comment, which is either sent along or, when cancelled, resets the stars. The comment
 * dialog shares one string between its input field, its Send action and its text() accessor, so
 * the text typed last is what Send closes with and what the popup's result carries back.
 */
#include "app/ui/mobile_main/dashboard_screen/rating_widget.h"

#include "app/utils/loc_key.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/rating/star_rating_row.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>


using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"parent_learning_cards"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kRatingCheckGlyph = 0xe86c;        // check_circle

// The parameters are copied into the coroutine, so the string stays alive for its whole run, and
// the QPointer turns null if the dialog is destroyed first.
QCoro::Task<bool> elaborateDialogSend(QPointer<DialogFrame> dialog, std::shared_ptr<QString> text) {
    if (dialog) dialog->closeWith(QVariant(*text));
    co_return true;
}

// The label over a field of two to seven lines; every change is kept in `text`.
QWidget* elaborateDialogContent(const std::shared_ptr<QString>& text) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* label = new QLabel(loc(u"feedback_elaborate_fieldname"_s), content);
    QFont regular = label->font();
    regular.setPixelSize(16);
    label->setFont(regular);
    column->addWidget(label);
    // The callback holds its own share of the string, so typing stays valid however long the field
    // lives.
    column->addWidget(new InputField({.id = kLocPage + u"::feedback_elaborate_fieldname"_s,
                                      .hint = loc(u"feedback_elaborate_hint"_s),
                                      .onChanged = [text](const QString& typed) { *text = typed; },
                                      .minLines = 2,
                                      .maxLines = 7},
                                     content));
    return content;
}

}  // namespace

RatingWidget::RatingWidget(std::function<void(LearningCardRating)> onRated, AskComment askComment, QWidget* parent)
    : QWidget(parent), onRated_(std::move(onRated)), askComment_(std::move(askComment)) {
    setObjectName(u"tid_learning_card_rating"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 6);
    column->setSpacing(0);
    auto* title = new QLabel(loc(u"rate_overlay_title"_s), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    // A press goes through select(), the same way as a call from code, so selected_ and the stars
    // shown change together.
    stars_ = new StarRatingRow({.size = 24,
                                .color = KitColors::kStarAmber,
                                .idPrefix = u"tid_rating_star_"_s,
                                .nameFormat = loc(u"rating_star_name"_s),
                                .onPressed = [this](int stars) { select(stars); }},
                               this);
    row->addWidget(stars_);
    // The check mark is a character of this icon font; in a normal text font the code point would
    // not show as one.
    QFont icons(u"Material Icons"_s);
    icons.setPixelSize(24);
    auto* check = new QLabel(QString(QChar(kRatingCheckGlyph)), this);
    check->setFont(icons);
    QPalette palette = check->palette();
    palette.setColor(QPalette::WindowText, KitColors::kHealthGood);
    check->setPalette(palette);
    row->addWidget(check);
    row->addStretch(1);
}

// The stars are shown before the comment is asked for, so they stay visible behind the question. A
// pick of 4 reports {4, none} at once; a pick of 2 reports {2, text} only after the comment
// arrives. Values outside 1 to 5 change nothing, so 0 can't be used to clear the stars.
void RatingWidget::select(int stars) {
    if (stars < 1 || stars > 5) return;
    selected_ = stars;
    stars_->setRating(stars);
    if (stars >= 3) {
        if (onRated_) onRated_({stars, std::nullopt});
        return;
    }
    if (!askComment_) return;
    guarded(this, askComment_(this), [this, stars](std::optional<QString> comment) {
        if (!comment) {
            // Cancelled: nothing is sent and the stars are cleared.
            selected_ = 0;
            stars_->setRating(0);
            return;
        }
        if (onRated_) onRated_({stars, *comment});
    });
}

QCoro::Task<std::optional<QString>> RatingWidget::askInPopup(QWidget* from) {
    auto showing = PopupStack::showInPopup(from, new ElaborateDialog());
    const BlurredPopup::Result result = co_await std::move(showing);
    // A popup closed without a value counts as cancelled. Send with an empty field still gives a
    // string, so the rating goes out with an empty comment.
    if (!result || !result->canConvert<QString>()) co_return std::nullopt;
    co_return result->toString();
}

ElaborateDialog::ElaborateDialog(QWidget* parent) : ElaborateDialog(std::make_shared<QString>(), parent) {}

// The base class is built before text_, so the content gets the string while the parameter still
// holds it; the move into text_ comes after.
ElaborateDialog::ElaborateDialog(std::shared_ptr<QString> text, QWidget* parent)
    : BasicDialogHeadless(elaborateDialogContent(text),
                          {.title = locText(u"parent_learning_cards"_s, u"feedback_elaborate_title"_s),
                           .saveText = locText(u"parent_learning_cards"_s, u"send_feedback"_s),
                           .id = u"elaborate"_s},
                          parent),
      text_(std::move(text)) {
    setObjectName(u"tid_elaborate_dialog"_s);
    setSaveAction([this, kept = text_] { return elaborateDialogSend(QPointer<DialogFrame>(this), kept); });
}
