#pragma once

#include "app/widget/labels/status_badge.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// The round pink counter beside a menu entry or a tab: the number in white, or nothing at
// all (no size) while the count is 0. Only a changed count rebuilds it, so a list that
// arrives again with the same count neither relays nor repaints anything.
class CountBadge : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(const QString& objectName, QWidget* parent = nullptr);

    qint64 count() const { return count_; }
    // False when the count is the one shown, which then stays as it is.
    bool setCount(qint64 count);
    // The pill shown, none while the count is 0.
    StatusBadge* shown() const { return shown_; }
    // How many times a new count was drawn.
    int rebuilds() const { return rebuilds_; }

private:
    qint64 count_ = 0;
    int rebuilds_ = 0;
    QPointer<StatusBadge> shown_;
};
