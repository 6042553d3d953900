#pragma once

#include "app/model/avatar.h"
#include "app/widget/theme/kit_colors.h"

#include <QWidget>

#include <functional>

class QLabel;

// One member in a "who uses this computer" list: picture, name, role and an arrow, as
// one focusable card that a click, Enter or Space taps.
class AvatarSelectorRowWidget : public QWidget {
    Q_OBJECT
public:
    static inline const QColor kBorder = KitColors::kBorder;
    static inline const QColor kArrowBorder = KitColors::kSurfaceGrey;

    AvatarSelectorRowWidget(const QString& id, const Avatar& avatar, std::function<void()> onTap,
                            QWidget* parent = nullptr);

    // The role line, null for the "someone else" row.
    QLabel* roleLine() const { return role_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* role_ = nullptr;
};
