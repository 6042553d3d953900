#pragma once

#include "app/widget/theme/button_style.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class ProgressButton;
class QPushButton;
class QWidget;

// Stock controls made with an element id in one call.
QLabel* TextT(const std::optional<QString>& id, const QString& text, const std::optional<TextStyle>& style = {},
              QWidget* parent = nullptr);
ProgressButton* ElevatedButtonT(const std::optional<QString>& id, const QString& text, std::function<void()> onPressed,
                                const ElevatedButtonStyle& style, QWidget* parent = nullptr);
// A flat text button; without a style its shape is rounded at radius 40.
QPushButton* TextButtonT(const std::optional<QString>& id, const QString& text, std::function<void()> onPressed,
                         QWidget* parent = nullptr);
// A menu entry with `value` as its data and the id as its name.
QAction* PopupMenuItemT(QMenu& menu, const QString& text, const std::optional<QString>& id, const QVariant& value);
