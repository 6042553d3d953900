#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CustomDateRange;
class QLineEdit;
class QPushButton;

// The month grid of the date filters, painting the picked range.
class RangeCalendarView : public QCalendarWidget {
    Q_OBJECT
public:
    using QCalendarWidget::QCalendarWidget;
    // The days painted as the range (both included), or none.
    void setRange(std::optional<QDate> first, std::optional<QDate> last);
    // The day drawn as picked.
    void setMarkedDay(std::optional<QDate> day);

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    std::optional<QDate> first_;
    std::optional<QDate> last_;
    std::optional<QDate> marked_;
};

// Picks the day (on, before, after) or the first and last day (date_range) of a date
// filter under edit, writing its temporary bounds in place. Days are days of the app time
// zone; an end bound is the next midnight after the last day included there, so a night
// when the clocks change gives a day of 23 or 25 hours.
class CalendarWidget : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QDateTime()> dateTimeNow;  // the corrected clock in the family's zone
        QLocale locale;                          // the App's language
    };

    CalendarWidget(CustomDateRange& range, Dependencies dependencies, QWidget* parent = nullptr);

    RangeCalendarView& view() { return *view_; }
    // A tap on a day, as the grid reports it.
    void onDayTapped(QDate day);
    // The clear link: the choice's bounds anew.
    void onClear();
    // The first day of a range picked and waiting for the second.
    const std::optional<QDate>& pendingRangeStart() const { return pendingStart_; }

    // The app-zone midnight starting `day`, and the one after it.
    static QDateTime dayStart(QDate day);
    static QDateTime dayAfter(QDate day);
    // The app-zone day of an instant in milliseconds.
    static QDate dayOf(qint64 ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // The grid's activation: Enter on a day, or the second click of a double click.
    void onDayActivated(QDate day);

    CustomDateRange& range_;
    Dependencies dependencies_;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QPushButton* clear_ = nullptr;
    RangeCalendarView* view_ = nullptr;
    std::optional<QDate> pendingStart_;
    // The day last clicked, until a key is pressed on the grid: an activation of that day
    // is the same gesture as the click (a double click, or a style that activates on a
    // single click), not a second tap.
    std::optional<QDate> lastClicked_;
    QWidget* grid_ = nullptr;
};
