/*
 * Shows a row of stars and, below it, an answer area that changes with the rating. A star press
 * goes through pressStar, which stores the rating and has rebuildAnswer replace the area when the
 * kind of answer changes. Typed text is kept in feedback_ rather than in the form field, so it
 * outlasts such a replacement. The buttons of the area report through the callbacks in actions_,
 * which are tested before use because any of them may be unset, and then close the dialog.
 */
#include "app/dialogs/app_rating/initial_app_rating_prompt.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/markdown/markdown_form_field_new.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/rating/star_rating_row.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"app_rating"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// A button's test id: its label's page and key.
QString initialPromptButtonId(const QString& pageKey, const QString& key) { return pageKey + u"::"_s + key; }

// Instant help stands out on a violet-to-blue ground.
class InitialPromptHelpGround : public QWidget {
public:
    explicit InitialPromptHelpGround(QWidget* parent) : QWidget(parent) {}

protected:
    // The gradient runs between the two top corners, so the colour changes from left to right
    // only. A radius of half the height makes the ends round: a ground 40 high gets a radius of
    // 20.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().topRight());
        gradient.setColorAt(0, KitColors::kHelpGradientStart);
        gradient.setColorAt(1, KitColors::kHelpGradientEnd);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(pill, gradient);
    }
};

}  // namespace

// The base class takes the content widget as a constructor argument, so it has to exist before the
// base is built. Delegating gives it a name that the second constructor can both pass on and fill.
InitialAppRatingPrompt::InitialAppRatingPrompt(AppRatingActions actions, QWidget* parent)
    : InitialAppRatingPrompt(std::move(actions), new QWidget, parent) {}

InitialAppRatingPrompt::InitialAppRatingPrompt(AppRatingActions actions, QWidget* content, QWidget* parent)
    : BasicDialogHeadlessNew(content, {.title = loc(u"initial_app_rating_prompt_title"_s)}, parent),
      actions_(std::move(actions)) {
    setObjectName(u"tid_initial_app_rating_prompt"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    stars_ = new StarRatingRow({.size = 36,
                                .color = KitColors::kRatingPromptStar,
                                .idPrefix = u"tid_app_rating_star_"_s,
                                .nameFormat = locText(u"parent_learning_cards"_s, u"rating_star_name"_s),
                                .onPressed = [this](int stars) { pressStar(stars); }},
                               content);
    column->addWidget(stars_, 0, Qt::AlignHCenter);
    answerColumn_ = new QVBoxLayout;
    answerColumn_->setSpacing(16);
    column->addLayout(answerColumn_);
    // With rating_ still 0 this builds the row for a parent who has pressed no star. It needs
    // answerColumn_, so it comes after that layout is made.
    rebuildAnswer();
    setFirstField(stars_->star(1));
}

QCoro::Task<void> InitialAppRatingPrompt::open(QWidget* from, AppRatingActions actions) {
    auto showing = PopupStack::showInPopup(from, new InitialAppRatingPrompt(std::move(actions)));
    co_await std::move(showing);
}

QString InitialAppRatingPrompt::fiveStarFeedback() { return u"No feedback -> well done :)"_s; }

QString InitialAppRatingPrompt::noFeedback() { return u"No additional feedback provided."_s; }

void InitialAppRatingPrompt::pressStar(int stars) {
    // Other numbers are ignored, which keeps rating_ between 0 (no star yet) and 5.
    if (stars < 1 || stars > 5) return;
    // The kinds of answer are 1 to 3, 4, and 5 stars. Going from 2 to 3 passes all the comparisons
    // and keeps the form; going from 3 to 4 fails the one on three or less and rebuilds. The test
    // for 0 is needed because 0 is also at most 3, so a first press on 2 would otherwise count as
    // no change.
    const bool sameAnswer = rating_ != 0 && (stars == 5) == (rating_ == 5) && (stars <= 3) == (rating_ <= 3) &&
                            (stars == 4) == (rating_ == 4);
    // Set before rebuildAnswer runs, since that picks its branch from rating_.
    rating_ = stars;
    stars_->setRating(stars);
    // The typed feedback stays while only the stars change within one kind of answer.
    if (!sameAnswer) rebuildAnswer();
}

void InitialAppRatingPrompt::rebuildAnswer() {
    // Removing the old answer moves focus; keep it on the pressed star.
    QWidget* focused = focusWidget();
    // Deleted at once, so the old answer has left answerColumn_ before the new one goes in. The
    // handlers of its buttons close the dialog and do not call this method.
    if (answer_) delete answer_.data();
    auto* answer = new QWidget(this);
    answer_ = answer;
    auto* column = new QVBoxLayout(answer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The earlier submit button belonged to the old answer, and the row shown before any star sets
    // none, so it is cleared before the branches choose.
    setSubmitButton(nullptr);
    if (rating_ == 5) {
        column->addWidget(new MarkdownText(loc(u"selected_rating_5_message"_s), {}, answer));
        auto* close = dialogButton(initialPromptButtonId(u"global"_s, u"close"_s), locText(u"global"_s, u"close"_s),
                                   ButtonStyles::PRIMARY(), [this] { closeRated(); }, answer);
        column->addWidget(close);
        setSubmitButton(close);
    } else if (rating_ >= 1) {
        const QString message =
            rating_ == 4 ? u"selected_rating_4_message"_s : u"selected_rating_3_or_less_message"_s;
        column->addWidget(new MarkdownText(loc(message), {}, answer));
        // Starting from feedback_ brings back what was typed under another rating, for instance
        // when going from 2 stars to 5 and then to 4.
        column->addWidget(new MarkdownFormFieldNew({.testId = initialPromptButtonId(kLocPage, u"what_to_improve_hint"_s),
                                                    .label = loc(u"what_to_improve_hint"_s),
                                                    .onChanged = [this](const QString& text) { feedback_ = text; },
                                                    .maxLines = 5,
                                                    .minLines = 3,
                                                    .initialText = feedback_,
                                                    .hint = loc(u"what_to_improve_hint"_s)},
                                                   answer));
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (rating_ <= 3) {
            auto* ground = new InitialPromptHelpGround(answer);
            auto* groundRow = new QHBoxLayout(ground);
            groundRow->setContentsMargins(0, 0, 0, 0);
            groundRow->addWidget(dialogButton(initialPromptButtonId(kLocPage, u"instant_help"_s),
                                              loc(u"instant_help"_s), ButtonStyles::PRIMARY_WHITE_OUTLINED(),
                                              [this] { instantHelp(); }, ground));
            // The horizontal stretch lets the ground take up spare width in the row, while the
            // fixed vertical policy keeps it at the height of its button.
            QSizePolicy shared(QSizePolicy::Expanding, QSizePolicy::Fixed);
            shared.setHorizontalStretch(1);
            ground->setSizePolicy(shared);
            row->addWidget(ground);
        }
        // The local variable hides the method of the same name inside the lambda, hence the
        // explicit this.
        auto* send = dialogButton(initialPromptButtonId(u"global"_s, u"send"_s), locText(u"global"_s, u"send"_s),
                                  ButtonStyles::PRIMARY(), [this] { this->send(); }, answer);
        row->addWidget(send);
        column->addLayout(row);
        setSubmitButton(send);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(dialogButton(initialPromptButtonId(kLocPage, u"i_have_already_rated"_s),
                                    loc(u"i_have_already_rated"_s), ButtonStyles::SECONDARY(),
                                    [this] { alreadyRated(); }, answer));
        row->addWidget(dialogButton(initialPromptButtonId(kLocPage, u"not_now"_s), loc(u"not_now"_s),
                                    ButtonStyles::SECONDARY(), [this] { notNow(); }, answer));
        column->addLayout(row);
    }
    answerColumn_->addWidget(answer);
    if (focused && focused != answer_ && !answer->isAncestorOf(focused)) focused->setFocus();
}

// Saves no rating and files no report; just the event is logged.
void InitialAppRatingPrompt::notNow() {
    if (actions_.logEvent) actions_.logEvent(GaEvents::APP_RATING_NOT_NOW, std::nullopt);
    closeWith();
}

void InitialAppRatingPrompt::alreadyRated() {
    if (actions_.markUserLeftAppStoreReview) actions_.markUserLeftAppStoreReview();
    if (actions_.showToast) actions_.showToast(loc(u"thanks_for_your_support"_s));
    if (actions_.logEvent) actions_.logEvent(GaEvents::APP_RATING_ALREADY_RATED, std::nullopt);
    closeWith();
}

// This button exists only while rating_ is 5, so the constant matches it. The report gets the
// fixed text even if feedback was typed earlier under fewer stars.
void InitialAppRatingPrompt::closeRated() {
    if (actions_.saveInitialPromptRating) actions_.saveInitialPromptRating(5);
    if (actions_.showToast) actions_.showToast(loc(u"thanks_for_your_support"_s));
    if (actions_.fileReport) actions_.fileReport(5, fiveStarFeedback());
    closeWith();
}

// The part shared by send and instantHelp. It neither thanks the parent nor closes; the callers
// see to that.
void InitialAppRatingPrompt::rate(const QString& feedbackPart) {
    if (actions_.saveInitialPromptRating) actions_.saveInitialPromptRating(rating_);
    if (actions_.fileReport) actions_.fileReport(rating_, feedbackPart);
}

void InitialAppRatingPrompt::send() {
    if (actions_.logEvent)
        actions_.logEvent(GaEvents::APP_RATING_RATED, platform::ValueMap{{u"rating"_s, platform::Value(qint64(rating_))}});
    // Only an entirely empty text is replaced; one made of spaces is reported as typed.
    rate(feedback_.isEmpty() ? noFeedback() : feedback_);
    if (actions_.showToast) actions_.showToast(loc(u"thanks_for_your_support"_s));
    closeWith();
}

// Saves and reports the rating as send does, but logs its own event and shows no toast.
void InitialAppRatingPrompt::instantHelp() {
    if (actions_.logEvent) actions_.logEvent(GaEvents::APP_RATING_INSTANT_HELP, std::nullopt);
    rate(feedback_.isEmpty() ? noFeedback() : feedback_);
    // The chat opens once the prompt is gone: the action outlives it.
    auto openChat = actions_.openChat;
    closeWith();
    if (openChat) openChat();
}
