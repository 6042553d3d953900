#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

// One round weekday toggle: the short weekday name, filled while chosen.
class WeekdayToggle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 36;

    WeekdayToggle(const QString& key, const QString& shortName, const QString& fullName, QWidget* parent = nullptr);

    const QString& key() const { return key_; }
    QSize sizeHint() const override { return {kSide, kSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QString key_;
};

// The seven weekday toggles of the time dialogs, Monday to Sunday. For the keyboard they
// are one stop in the tab order: the arrow keys move between the days (Home and End to
// the ends) and Space turns the focused one on or off. Each is named by its full weekday
// name for screen readers. The caller owns the chosen days: a tap reports the key, and
// the caller answers with setChosen.
class WeekdayToggles : public QWidget {
    Q_OBJECT
public:
    WeekdayToggles(QStringList chosen, std::function<void(const QString& key)> onToggled, QWidget* parent = nullptr);

    void setChosen(const QStringList& chosen);
    WeekdayToggle* toggle(const QString& key) const;
    // The toggle that Tab reaches.
    WeekdayToggle* tabStop() const;
    // "tid_checkbox" and the pair of the short name and the key, as the UI tests know it.
    static QString testId(const QString& shortName, const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeTabStop(WeekdayToggle* toggle);

    std::vector<WeekdayToggle*> toggles_;
    std::function<void(const QString&)> onToggled_;
};
