#pragma once

#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/widget/activity_cards/activity_card_parts.h"

#include <QDateTime>

#include <functional>
#include <vector>

class ActivityCardPicture;
class ActivityRewards;

// The compact card of one activity in the parents' lists and the child's history: the
// picture (grey when approved, veiled while it waits for approval, the calendar badge for
// a schedule and its occurrences), the status badge, the due-time badge, the name, the
// reward strip, the first assignee with "+N other" and the checklist's progress. A card
// of an activity a child made itself is tinted blue and labelled. The list adds its own
// trailing and bottom parts; the card writes nothing.
class GeneralActivityCard : public ActivityCardFrame {
    Q_OBJECT
public:
    struct Options {
        std::vector<Avatar> avatars;  // the family's, to find the assignees and the creator
        Activity activity;
        QWidget* trailing = nullptr;                           // at the right end of the top row; taken over
        QWidget* bottom = nullptr;                             // under the content; taken over
        std::function<QDateTime()> now;                        // the family's present; none: no due-time badge
        std::function<void(const Activity& activity)> onOpen;  // Enter and a click on the card
    };

    explicit GeneralActivityCard(Options options, QWidget* parent = nullptr);
    // The card with an actions row under it.
    GeneralActivityCard(const Activity& activity, const std::vector<Avatar>& avatars, QWidget* actions = nullptr,
                        QWidget* parent = nullptr);

    // The status mark's glyph for a status, for lists that paint their rows.
    static char16_t statusGlyph(ActivityStatusEnum status);

    const Activity& activity() const { return options_.activity; }
    bool createdByChild() const { return createdByChild_; }
    ActivityCardPicture* picture() const { return picture_; }
    QWidget* dueTime() const { return dueTime_; }
    ActivityRewards* rewards() const { return rewards_; }

private:
    void build();

    Options options_;
    bool createdByChild_ = false;
    ActivityCardPicture* picture_ = nullptr;
    QWidget* dueTime_ = nullptr;
    ActivityRewards* rewards_ = nullptr;
};
