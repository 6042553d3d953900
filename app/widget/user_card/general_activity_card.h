#pragma once

#include "app/model/activity.h"
#include "app/model/avatar.h"

#include <QWidget>

#include <vector>

// The parent-side card of one activity: its name, whom it is for, how far its checklist
// is, a label when a child made it, and its status mark. Takes plain values; an actions
// row, when given, sits under it.
class GeneralActivityCard : public QWidget {
    Q_OBJECT
public:
    GeneralActivityCard(const Activity& activity, const std::vector<Avatar>& avatars, QWidget* actions = nullptr,
                        QWidget* parent = nullptr);

    // The status mark's glyph and colour for a status.
    static char16_t statusGlyph(ActivityStatusEnum status);

protected:
    void paintEvent(QPaintEvent* event) override;
};
