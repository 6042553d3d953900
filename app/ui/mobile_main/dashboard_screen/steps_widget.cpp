/*
 * Shows the steps of one learning card in a sheet with a header, a scrolling body and a row of
 * buttons. The current step index and the card's status decide what is shown: back and next change
 * the index, and rebuild() then replaces the body and the buttons. After the last step the sheet
 * reports progress through the callbacks it was given, unless the card is already history, and
 * finishes the popup it sits in.
 */
#include "app/ui/mobile_main/dashboard_screen/steps_widget.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"parent_learning_cards"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kStepsCircleGlyph = 0xe836;  // radio_button_unchecked: a circle's outline
constexpr char16_t kStepsCloseGlyph = 0xe5cd;

// A card's own colour is used only when it has no gradient.
QColor stepsCardColor(const LearningCard& card) {
    return card.gradient ? KitColors::kPrimary : QColor::fromRgba(card.color);
}

}  // namespace

// The first step is clamped to the card's steps: with 3 steps, 7 becomes 2 and -1 becomes 0. A
// card with no steps gets 0, so code that indexes the steps must check the count first. The clamp
// reads card_, which is declared before step_ and so is already filled.
StepsWidget::StepsWidget(LearningCardProgress progress, Account account, LearningCard card, LearningCardStatus status,
                         int firstStep, QWidget* parent)
    : QWidget(parent),
      progress_(std::move(progress)),
      account_(std::move(account)),
      card_(std::move(card)),
      status_(status),
      step_(std::clamp(firstStep, 0, std::max(0, int(card_.steps.size()) - 1))) {
    setObjectName(u"tid_learning_card_steps"_s);
    setMinimumWidth(420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    auto* header = new QHBoxLayout;
    auto* circle = new QLabel(QString(QChar(kStepsCircleGlyph)), this);
    QFont icons(u"Material Icons"_s);
    icons.setPixelSize(20);
    circle->setFont(icons);
    QPalette palette = circle->palette();
    palette.setColor(QPalette::WindowText, stepsCardColor(card_));
    circle->setPalette(palette);
    header->addWidget(circle);
    title_ = new QLabel(this);
    title_->setObjectName(u"tid_learning_card_steps_title"_s);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    title_->setFont(bold);
    header->addWidget(title_, 1);
    auto* closeButton = new KsIconButton(
        {.glyph = kStepsCloseGlyph, .onPressed = [this] { close(); }, .tooltip = locText(u"global"_s, u"close"_s)},
        this);
    closeButton->setObjectName(u"close_learning_card"_s);
    header->addWidget(closeButton);
    column->addLayout(header);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setMinimumHeight(160);
    column->addWidget(scroll_, 1);
    buttonRow_ = new QWidget(this);
    column->addWidget(buttonRow_);
    rebuild();
}

QString StepsWidget::headerTitle() const { return title_->text(); }

QString StepsWidget::mainButtonText() const { return main_ ? main_->text() : QString(); }

// Runs once from the constructor and again after each change of step_. The header, scroll area and
// button row are kept; their contents are made anew.
void StepsWidget::rebuild() {
    const int count = int(card_.steps.size());
    // Steps count from 0 but are shown from 1: step_ 1 of 3 fills in 2 and then 3. With one step
    // or none the header carries the card's title instead.
    title_->setText(count <= 1 ? card_.title.text()
                               : StringExtensions::inject(
                                     StringExtensions::inject(loc(u"step_title"_s), QString::number(step_ + 1)),
                                     QString::number(count)));
    body_ = new QWidget;
    auto* text = new QVBoxLayout(body_);
    text->setContentsMargins(0, 8, 0, 8);
    // With a single step the title already stands in the header, so it is not repeated here.
    if (count > 1) {
        auto* cardTitle = new QLabel(card_.title.text(), body_);
        cardTitle->setWordWrap(true);
        QFont bold = cardTitle->font();
        bold.setBold(true);
        bold.setPixelSize(16);
        cardTitle->setFont(bold);
        if (!card_.gradient) {
            QPalette palette = cardTitle->palette();
            palette.setColor(QPalette::WindowText, stepsCardColor(card_));
            cardTitle->setPalette(palette);
        }
        text->addWidget(cardTitle);
    }
    if (count > 0) {
        auto* markdown = new MarkdownText(card_.steps[std::size_t(step_)].text.text(), {}, body_);
        markdown->setObjectName(u"tid_learning_card_step_text"_s);
        text->addWidget(markdown);
    }
    text->addStretch(1);
    scroll_->setWidget(body_);  // the old body goes with it
    // The scroll area is shared by the steps, so a new step would otherwise open at the position
    // the last one was left at.
    scroll_->verticalScrollBar()->setValue(0);

    // A widget takes a new layout only once the old one is gone. Deleting the layout does not
    // delete the buttons, which are removed next.
    delete buttonRow_->layout();
    // The deletion is put off because back() and next() run from a press on one of these buttons,
    // and deleting it at once would destroy it inside its own callback.
    for (QWidget* old : buttonRow_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    auto* row = new QHBoxLayout(buttonRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    if (step_ > 0) {
        auto* backButton = new ProgressButton({.testId = u"global::back"_s,
                                               .onPressed = [this] { back(); },
                                               .style = ButtonStyles::SECONDARY(),
                                               .text = locText(u"global"_s, u"back"_s)},
                                              buttonRow_);
        row->addWidget(backButton);
    }
    // A history card shows Next up to its last step and then Close, ignoring the steps' own
    // labels. For other cards a step's action label comes first, even on the last step; without
    // one the last step shows the completed label and earlier ones Next. A card with no steps
    // counts as being on its last.
    LocKey label(u"global"_s, u"tid_next"_s);
    if (status_ == LearningCardStatus::HISTORY) {
        if (isLast()) label = LocKey(u"global"_s, u"close"_s);
    } else if (count > 0 && card_.steps[std::size_t(step_)].action) {
        label = *card_.steps[std::size_t(step_)].action;
    } else if (isLast()) {
        label = LocKey(kLocPage, u"completed"_s);
    }
    // The test id follows the label and so can differ between steps, while the object name set
    // below stays the same.
    main_ = new ProgressButton({.testId = label.pageKey() + u"::"_s + label.key(),
                                .onPressed = [this] { next(); },
                                .style = ButtonStyles::PRIMARY(),
                                .text = label.text()},
                               buttonRow_);
    main_->setObjectName(u"tid_learning_card_main_button"_s);
    row->addWidget(main_);
}

void StepsWidget::back() {
    // Keeps step_ from going negative, since it is cast to an unsigned index in rebuild().
    if (step_ == 0) return;
    --step_;
    rebuild();
}

// Before the last step this only moves on. On it, a history card closes with nothing recorded, a
// card without a completing action is reported ready for review, and one with such an action is
// reported as started and then handed to doAction().
void StepsWidget::next() {
    if (!isLast()) {
        ++step_;
        rebuild();
        return;
    }
    if (status_ == LearningCardStatus::HISTORY) return close();
    if (!card_.completingAction) {
        if (progress_.readyForReview) progress_.readyForReview(account_, card_);
        return close();
    }
    // Recorded before doAction(), which ends by closing the sheet.
    if (progress_.started) progress_.started(account_, card_);
    doAction(*card_.completingAction);
}

// Each action ends by closing the sheet; only linking a device opens a page first, with this
// widget passed along while its popup is still up.
void StepsWidget::doAction(LearningActionEnum action) {
    // This desktop has no phone QR reader: the devices page, whose link button starts
    // linking, takes its place. The card waits until a second device is linked.
    if (action == LearningActionEnum::DEVICE_LINKED && progress_.openDevicesPage) progress_.openDevicesPage(this);
    close();
}

void StepsWidget::close() {
    // Outside a popup there is no layer to finish, and closing does nothing.
    if (BlurredPopup* layer = BlurredPopup::containing(this)) layer->finish();
}
