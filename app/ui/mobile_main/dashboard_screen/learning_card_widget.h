#pragma once

#include "app/enum/learning_card_status.h"
#include "app/ui/mobile_main/dashboard_screen/learning_card_progress.h"
#include "app/ui/mobile_main/dashboard_screen/rating_widget.h"

#include <QWidget>

#include <functional>
#include <optional>

// One learning card: its colour or gradient, its title and subtitle, and by status a
// rating strip and close icon (waiting for review), a check badge (finished) or a tap
// that opens its steps. A card waiting for review cannot be opened.
class LearningCardWidget : public QWidget {
    Q_OBJECT
public:
    // Given only to a card waiting for review: its rating, or none from the close icon.
    using OnCompleted = std::function<void(std::optional<LearningCardRating>)>;

    LearningCardWidget(LearningCardProgress progress, Account account, LearningCard card, LearningCardStatus status,
                       OnCompleted onCompleted = {}, RatingWidget::AskComment askComment = {},
                       QWidget* parent = nullptr);

    const LearningCard& card() const { return card_; }
    LearningCardStatus status() const { return status_; }
    bool isTappable() const { return !onCompleted_; }
    // Opens the card's steps in a sheet, from step 0.
    void open();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    LearningCardProgress progress_;
    Account account_;
    LearningCard card_;
    LearningCardStatus status_;
    OnCompleted onCompleted_;
    bool hovered_ = false;
};
