#pragma once

#include <QStringList>
#include <QWidget>

// The step indicator at the top of multi-step dialogs: one circle per step joined by
// lines, the finished steps ticked and the current one marked. Not clickable.
class StepWiseNavigator : public QWidget {
    Q_OBJECT
public:
    enum class StepState { Finished, Current, Later };

    StepWiseNavigator(QStringList steps, int currentStep, QWidget* parent = nullptr);

    void setCurrentStep(int currentStep);
    int currentStep() const { return current_; }
    const QStringList& steps() const { return steps_; }

    StepState stateOf(int step) const;
    // Whether the line after step `index` is drawn in the finished colour.
    bool lineFinished(int index) const { return index < current_; }
    // The centre of step `step`'s circle.
    QPointF circleCentre(int step) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kCircle = 24;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();
    // The width of one part: each circle's column is two, each gap one.
    double part() const;

    QStringList steps_;
    int current_ = 0;
};
