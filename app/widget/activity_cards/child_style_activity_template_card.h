#pragma once

#include "app/model/activity.h"
#include "app/widget/activity_cards/activity_card_parts.h"

#include <functional>

#include <qcoro/qcorotask.h>

// The child's card of a catalogue item, already made into an activity for the child: the
// picture, the name, the reward strip and the button by which the child takes it on. A
// click elsewhere (or Enter) opens it.
class ChildStyleActivityTemplateCard : public ActivityCardFrame {
    Q_OBJECT
public:
    struct Options {
        Activity activity;
        std::function<QCoro::Task<void>(const Activity& activity)> onSelect;
        int imageHeight = 160;
        std::function<void(const Activity& activity)> onOpen;
    };

    explicit ChildStyleActivityTemplateCard(Options options, QWidget* parent = nullptr);

    const Activity& activity() const { return options_.activity; }

private:
    Options options_;
};
