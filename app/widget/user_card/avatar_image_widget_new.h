#pragma once

#include "app/model/avatar.h"
#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class NetworkPicture;

// The round picture of a family member: a built-in picture, a cloud picture, or the
// member's initials on their colour; the vector placeholder when there is no member
// and no picture. A picture that cannot be loaded falls back to the initials (or the
// placeholder), never to an error text. Its accessible name is the member's name.
class AvatarImageWidgetNew : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<Avatar> avatar;
        qreal size = 48;
        std::optional<QString> image;  // used when there is no avatar or its picture is absent
        bool isSelected = false;
        std::optional<QColor> bgColor;  // fill when the avatar has none
        qreal borderWidth = 1;
        std::function<void()> onEdit;  // shows the pencil badge
    };

    // What the disc shows now.
    enum class Content { initials, placeholder, builtIn, loading, network };

    static inline const QColor kSelectedRing = KitColors::kPrimary;
    static inline const QColor kEditBadge = KitColors::kPrimaryLight;

    explicit AvatarImageWidgetNew(Options options, QWidget* parent = nullptr);

    static bool isCustomCloudImage(const std::optional<QString>& reference);
    Content content() const;
    // The disc's fill, none for a cloud picture.
    std::optional<QColor> fillColor() const;
    QString initials() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QString> reference() const;
    QRectF editBadge() const;

    Options options_;
    NetworkPicture* network_ = nullptr;
};
