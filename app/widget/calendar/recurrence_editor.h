#pragma once

#include "app/enum/month_type.h"
#include "app/enum/recurrence_type.h"

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DayToggleGrid;
class QPushButton;
class QVBoxLayout;
class TagsSuggest;

// The days a recurring calendar picks, edited in the form its recurrence type stores them:
// WEEKLY a row of weekday toggles, Sunday first, writing "Sun" … "Sat"; MONTHLY a 5 × 7
// grid of day toggles, writing "1" … "31" (the cells 32 to 35 keep their place, hidden);
// ANNUALLY a month dropdown over the same grid, writing day and month unpadded ("5-3"),
// with the chosen days as chips; NONE the chosen dates as chips ("dd-MM-yyyy") and a link
// that adds a date from the date picker. Other types have nothing to pick. Entries keep
// the order in which they were added. The month shown starts at January and is view state
// only. Every change reports the whole list.
class RecurrenceEditor : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // A day toggle's object name from its label and entry ("tid_checkbox" and the
        // pair as a tuple text when absent).
        std::function<QString(const QString& label, const QString& entry)> toggleId;
        // The weekday toggles' labels, Sunday first (the short weekday names when absent).
        QStringList weekdayLabels;
        // How a chip shows a yearly entry and a date (Qt date patterns).
        QString yearlyChipPattern = QStringLiteral("d MMM");
        QString dateChipPattern = QStringLiteral("d MMM yyyy");
        // A caption above the toggles and one above the dates (none: no caption).
        std::optional<QString> toggleCaption;
        std::optional<QString> datesCaption;
        QString addDateText;
        // The link above the date chips rather than below them.
        bool addDateLinkFirst = false;
        // Whether a date handed to the link's UI-test hook is toggled (else added).
        bool hookToggles = false;
        // Today in the app time zone: the date picker opens there, 360 days either side.
        std::function<QDate()> today;
        // After every change of the list, and after a month is chosen.
        std::function<void(const QStringList& list)> onChanged;
        std::function<void()> onMonthChosen;
    };

    static constexpr int kDatePickerReachDays = 360;
    // The add-date link's object name, and the month dropdown's.
    static QString addDateId();
    static QString monthId();

    RecurrenceEditor(RecurrenceType type, QStringList list, Options options, QWidget* parent = nullptr);

    // Shows the controls of `type` over `list` (the month stays).
    void setRecurrence(RecurrenceType type, QStringList list);

    RecurrenceType type() const { return type_; }
    const QStringList& list() const { return list_; }
    MonthType month() const { return month_; }
    DayToggleGrid* grid() const { return grid_; }
    TagsSuggest* chips() const { return chips_; }

    // What the controls do. A toggle removes every equal entry, or appends it.
    void toggle(const QString& entry);
    // Appends unless present.
    void add(const QString& entry);
    // Removes every equal entry.
    void remove(const QString& entry);
    void chooseMonth(MonthType month);
    // A picked day, as "dd-MM-yyyy".
    void addDate(QDate day);
    // The link's UI-test hook: a "dd/MM/y" date, toggled or added; other text is ignored.
    void takeHookDate(const QString& text);
    // Opens the date picker and adds the picked day.
    void showDatePicker();

    // "d/M/y" read loosely: one or two digits of day and month, one to four of year.
    static std::optional<QDate> readHookDate(const QString& text);
    // The day and month of a yearly entry ("5-3", also "05-03"), or none.
    static std::optional<std::pair<int, int>> readYearlyEntry(const QString& entry);

private:
    void rebuild();
    void changed();
    QWidget* buildToggles(QWidget* parent);
    QWidget* buildChips(QWidget* parent);
    QWidget* buildAddDateLink(QWidget* parent);
    QString chipLabel(const QString& entry) const;

    RecurrenceType type_;
    QStringList list_;
    Options options_;
    MonthType month_ = MonthType::JANUARY;
    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> body_;
    DayToggleGrid* grid_ = nullptr;
    QWidget* monthField_ = nullptr;
    TagsSuggest* chips_ = nullptr;
};
