#pragma once

#include "app/dialogs/app_rating/app_rating_actions.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class QVBoxLayout;
class StarRatingRow;

// The first rating prompt: five stars, then for five a thank-you and Close, below five
// what to improve and Send (with instant help at three or less), and before any star
// "already rated" and "not now". Each of its buttons closes it; its close icon records
// nothing.
class InitialAppRatingPrompt : public BasicDialogHeadlessNew {
    Q_OBJECT
public:
    explicit InitialAppRatingPrompt(AppRatingActions actions, QWidget* parent = nullptr);

    // Shows it in a popup over `from` and waits until it closes.
    static QCoro::Task<void> open(QWidget* from, AppRatingActions actions);

    int rating() const { return rating_; }
    const QString& feedback() const { return feedback_; }
    void pressStar(int stars);

    // The texts the report gets below its title.
    static QString fiveStarFeedback();
    static QString noFeedback();

private:
    InitialAppRatingPrompt(AppRatingActions actions, QWidget* content, QWidget* parent);

    void rebuildAnswer();
    void notNow();
    void alreadyRated();
    void closeRated();
    void send();
    void instantHelp();
    void rate(const QString& feedbackPart);

    AppRatingActions actions_;
    int rating_ = 0;
    QString feedback_;
    StarRatingRow* stars_ = nullptr;
    QVBoxLayout* answerColumn_ = nullptr;
    QPointer<QWidget> answer_;
};
