#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The bordered card of one weekday in the mode editor's time tabs: a header row with the
// day's name (test id "tid_day_" and the key) and room for an action at its right, and a
// column of lines below it.
class ModeTimeDayCard : public QWidget {
    Q_OBJECT
public:
    ModeTimeDayCard(const QString& weekdayKey, QWidget* parent = nullptr);

    const QString& weekdayKey() const { return weekdayKey_; }
    QLabel* title() const { return title_; }
    QHBoxLayout* header() const { return header_; }
    QVBoxLayout* lines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString weekdayKey_;
    QLabel* title_ = nullptr;
    QHBoxLayout* header_ = nullptr;
    QVBoxLayout* lines_ = nullptr;
};
