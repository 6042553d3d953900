#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

// The three currencies of a child's balance, always shown in this order, each with its
// picture and its colour.
enum class BalanceCurrency { tokens, gems, money };

namespace BalancePictures {

// The currency's picture `side` pixels square, in its own colours or all in `tint`.
QPixmap picture(BalanceCurrency currency, int side, std::optional<QColor> tint = std::nullopt);
QLabel* pictureLabel(BalanceCurrency currency, int side, QWidget* parent = nullptr,
                     std::optional<QColor> tint = std::nullopt);
QColor colour(BalanceCurrency currency);
// The tail of the test ids ("tokens", "gems", "money").
QString name(BalanceCurrency currency);

}  // namespace BalancePictures
