#pragma once

#include <QColor>

#include <vector>

// The colours a member's picture background is picked from, in the order the picker
// shows them. Each is translucent (alpha 0.24) so the picture's initials stay legible.
// The action log names a change of colour by the stored form of these colours.
class AvatarPalette {
public:
    static const std::vector<QColor>& colors();
};
