#pragma once

#include "app/model/avatar.h"

#include <QWidget>

#include <optional>
#include <vector>

// Family members as a row of chips that wraps onto further lines: each member's round
// picture and name, a tap opening the member's settings on the tab `index` (when the
// settings can be opened). The system's own author has no picture and no tap. No member
// shows a dash.
class AvatarsTextWidget : public QWidget {
    Q_OBJECT
public:
    AvatarsTextWidget(std::vector<Avatar> avatars, int index, QWidget* parent = nullptr);
    // One member, or none; the settings open on their first tab.
    static AvatarsTextWidget* single(const std::optional<Avatar>& avatar, QWidget* parent = nullptr);

    const std::vector<Avatar>& avatars() const { return avatars_; }
    int index() const { return index_; }

private:
    std::vector<Avatar> avatars_;
    int index_;
};
