#pragma once

#include "app/widget/dialogs/basic_dialog_headless.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class StarRatingRow;

// A parent's star rating of a learning card, with the comment asked for below 3 stars.
struct LearningCardRating {
    int rating = 0;
    std::optional<QString> comment;
    friend bool operator==(const LearningCardRating&, const LearningCardRating&) = default;
};

// The rating strip at the bottom of a learning card waiting for review: five stars. Three
// or more rate at once; one or two first ask for a comment, and cancelling that clears
// the stars and rates nothing.
class RatingWidget : public QWidget {
    Q_OBJECT
public:
    // Asks for the comment over `from`: the text, or none when cancelled.
    using AskComment = std::function<QCoro::Task<std::optional<QString>>(QWidget* from)>;

    RatingWidget(std::function<void(LearningCardRating)> onRated, AskComment askComment, QWidget* parent = nullptr);

    int selected() const { return selected_; }
    void select(int stars);

    // The dialog that asks for the comment, shown in a popup over `from`.
    static QCoro::Task<std::optional<QString>> askInPopup(QWidget* from);

private:
    std::function<void(LearningCardRating)> onRated_;
    AskComment askComment_;
    int selected_ = 0;
    StarRatingRow* stars_ = nullptr;
};

// The feedback dialog: one field; Send closes with the text typed (also when empty),
// Cancel with none.
class ElaborateDialog : public BasicDialogHeadless {
    Q_OBJECT
public:
    explicit ElaborateDialog(QWidget* parent = nullptr);
    const QString& text() const { return *text_; }

private:
    ElaborateDialog(std::shared_ptr<QString> text, QWidget* parent);

    std::shared_ptr<QString> text_;
};
