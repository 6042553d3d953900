#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

// One round day toggle: a short label in a circle, filled while chosen. Checkable, named
// by its full name for screen readers.
class DayToggle : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        int side = 36;
        QColor chosenFill;     // the primary colour when invalid
        QColor fill;           // the surface colour when invalid
        bool outlined = true;  // a thin ring around an unchosen toggle
    };

    DayToggle(const QString& key, const QString& label, const QString& fullName, Look look, QWidget* parent = nullptr);

    const QString& key() const { return key_; }
    QSize sizeHint() const override { return {look_.side, look_.side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QString key_;
    Look look_;
};

// A grid of day toggles, row by row. For the keyboard it is one stop in the tab order:
// the arrow keys move between the days (up and down by a row in a grid of several rows;
// Home and End to the ends) and Space turns the focused one on or off. A hidden cell keeps
// its place and is skipped. The caller owns the chosen keys: a tap reports the key, and
// the caller answers with setChosen.
class DayToggleGrid : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString key;
        QString label;
        QString fullName;
        QString id;           // the toggle's object name
        bool hidden = false;  // keeps its cell, takes no input
    };

    DayToggleGrid(std::vector<Item> items, int columns, DayToggle::Look look, QStringList chosen,
                  std::function<void(const QString& key)> onToggled, QWidget* parent = nullptr);

    void setChosen(const QStringList& chosen);
    DayToggle* toggle(const QString& key) const;
    // The toggle that Tab reaches.
    DayToggle* tabStop() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeTabStop(DayToggle* toggle);
    // The shown toggle `step` cells from `at` (wrapping), skipping hidden ones.
    int shownFrom(int at, int step) const;

    std::vector<DayToggle*> toggles_;
    int columns_ = 7;
    std::function<void(const QString&)> onToggled_;
};
