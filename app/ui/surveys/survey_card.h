#pragma once

#include "app/model/survey.h"
#include "app/ui/surveys/survey_results.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

// One answer of a survey as a button named by its text: an outlined circle and the text
// in a bordered box. Enter and Space press it as a click does.
class SurveyOptionButton : public QAbstractButton {
    Q_OBJECT
public:
    SurveyOptionButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// The card of one survey. Voting form: the question and one button per option, which
// votes; without a chosen member the buttons are off and a line says to choose one.
// Staff form: the question in bold (grey while disabled) with the enabled switch, and
// the survey's results in boxes.
class SurveyCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        Survey survey;
        QString text;  // the survey's text in the current language
        bool staff = false;
        bool canVote = true;                  // voting form: a member is chosen
        std::function<void(int)> onVote;      // voting form: the option's index
        std::function<void(bool)> onEnabled;  // staff form
        SurveyResults::VotesSource votes;     // staff form
    };

    explicit SurveyCard(Options options, QWidget* parent = nullptr);

    const Survey& survey() const { return options_.survey; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
};
