#pragma once

#include "app/model/activity_template.h"
#include "app/model/avatar.h"
#include "app/widget/activity_cards/activity_card_parts.h"

#include <functional>
#include <vector>

// The compact card of a catalogue item, tinted orange so it is not taken for an
// activity: the picture with the calendar badge for a scheduled item, the name on up to
// two lines, the reward strip of its reward, the first avatar it is for with "+N other"
// and the size of its checklist. The list gives the trailing part and what a click or
// Enter does.
class GeneralTemplateCard : public ActivityCardFrame {
    Q_OBJECT
public:
    struct Options {
        std::vector<Avatar> avatars;  // whom to show it is for; may be empty
        ActivityTemplate activityTemplate;
        QWidget* trailing = nullptr;  // taken over
        std::function<void(const ActivityTemplate& activityTemplate)> onOpen;
    };

    explicit GeneralTemplateCard(Options options, QWidget* parent = nullptr);

    const ActivityTemplate& activityTemplate() const { return options_.activityTemplate; }

private:
    Options options_;
};
