#pragma once

#include "app/utils/enum_support.h"
#include "app/utils/value_stream_controller.h"

#include <QString>

#include <map>
#include <vector>

// What a coach-mark step does: show its card at the target, or have the target move
// on at once without a card.
KESTROVA_ENUM(GuideAction, showGuide, doAction)

// One step of a coach-mark walk. Its id names the target control and the stem of its
// texts (id + "_title", id + "_description" on the page "page_guide").
struct GuideEntity {
    QString id;
    int step = 0;   // 1-based as shown; 0 for an action step
    int count = 0;  // shown steps of its sequence; 0 for an action step
    GuideAction action = GuideAction::showGuide;
    bool showPrevious = false;

    friend bool operator==(const GuideEntity&, const GuideEntity&) = default;
};

// The coach-mark walks: their fixed sequences, the step shown now and a
// don't-show-again flag per sequence (in memory only). It draws nothing; the targets
// follow `current`.
class GuideDataHolder {
public:
    GuideDataHolder();
    GuideDataHolder(const GuideDataHolder&) = delete;
    GuideDataHolder& operator=(const GuideDataHolder&) = delete;

    const std::vector<std::vector<GuideEntity>>& sequences() const { return sequences_; }

    // Moves to the entry after (before) the given one within its sequence. The last
    // entry's `next` keeps the current step; the first entry's `prev` posts none.
    void next(const GuideEntity& entry);
    void prev(const GuideEntity& entry);
    bool getDontShowAgain(const GuideEntity& entry) const;
    void setDontShowAgain(const GuideEntity& entry, bool value);
    // No step is shown (the full sign-out).
    void clear();

    ValueStreamController<GuideEntity> current;

private:
    const std::vector<GuideEntity>* sequenceOf(const GuideEntity& entry) const;

    std::vector<std::vector<GuideEntity>> sequences_;
    std::map<QString, bool> dontShowAgain_;  // by the id of a sequence's first entry
};
