#pragma once

#include "app/utils/value_stream_controller.h"

#include <QPointer>
#include <QWidget>

// Where the parent home's tour meets the screens that carry its targets: the learning
// cards mark their first card, the shell its help button, and the cards count up
// `learningCardReady` once their marked card has a size, which tells the shell it may
// try to show the tour. One set per process state, so every test starts with none.
struct DashboardCoachMarkTargets {
    QPointer<QWidget> learningCardsKey;
    QPointer<QWidget> aiChatButtonKey;
    ValueStreamController<int> learningCardReady{0};

    static DashboardCoachMarkTargets& current();
};
