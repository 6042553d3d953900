/*
 * Shows a popup that asks the user for a store review, with one button to go there and one to put
 * it off. Accepting logs the event, marks the review as left, waits for the store review and then
 * closes. Declining logs its own event, reschedules the prompt and closes at once. Both handlers
 * work through one shared Parts, and an action left empty is skipped.
 */
#include "app/dialogs/app_rating/follow_up_app_rating_prompt.h"

#include "app/utils/loc_key.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/overlay/blurred_popup.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString followUpLoc(const QString& key) { return locText(u"app_rating"_s, key); }

QWidget* followUpPromptContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 0);
    column->addWidget(new MarkdownText(followUpLoc(u"follow_up_prompt_message"_s), {}, content));
    return content;
}

}  // namespace

// The buttons act on the prompt, which exists only once the frame is built.
struct FollowUpAppRatingPrompt::Parts {
    AppRatingActions actions;
    // Null until the constructor body sets it, and again once the prompt is destroyed, so the
    // handlers test it before closing.
    QPointer<DialogFrame> prompt;
};

// Delegates so that both handlers and the constructor body hold the same Parts.
FollowUpAppRatingPrompt::FollowUpAppRatingPrompt(AppRatingActions actions, QWidget* parent)
    : FollowUpAppRatingPrompt(std::make_shared<Parts>(Parts{std::move(actions), {}}), parent) {}

FollowUpAppRatingPrompt::FollowUpAppRatingPrompt(std::shared_ptr<Parts> parts, QWidget* parent)
    : BasicDialogHeadlessNew(
          followUpPromptContent(),
          {.onSave = [parts]() -> QCoro::Task<bool> {
               const AppRatingActions& actions = parts->actions;
               if (actions.logEvent) actions.logEvent(GaEvents::APP_RATING_STORE_RATED, std::nullopt);
               // Marked before the wait below, so the record does not depend on the store review
               // finishing.
               if (actions.markUserLeftAppStoreReview) actions.markUserLeftAppStoreReview();
               if (actions.openAppStoreReview) {
                   auto opening = actions.openAppStoreReview();
                   co_await std::move(opening);
               }
               if (parts->prompt) parts->prompt->closeWith();
               co_return true;
           },
           .onCancel =
               [parts] {
                   const AppRatingActions& actions = parts->actions;
                   if (actions.logEvent) actions.logEvent(GaEvents::APP_RATING_STORE_NOT_NOW, std::nullopt);
                   if (actions.rescheduleFollowUpPromptDate) actions.rescheduleFollowUpPromptDate();
                   if (parts->prompt) parts->prompt->closeWith();
               },
           .saveText = followUpLoc(u"review"_s),
           .cancelText = followUpLoc(u"not_now"_s)},
          parent) {
    parts->prompt = this;
    setObjectName(u"tid_follow_up_app_rating_prompt"_s);
}

// Returns no answer: the choice reaches the caller only through the actions.
QCoro::Task<void> FollowUpAppRatingPrompt::open(QWidget* from, AppRatingActions actions) {
    auto showing = PopupStack::showInPopup(from, new FollowUpAppRatingPrompt(std::move(actions)));
    co_await std::move(showing);
}
