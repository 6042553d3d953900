#pragma once

#include "app/widget/theme/text_style.h"

#include <QString>

#include <optional>

class QLabel;
class QWidget;

// The label beside a control in its row: plain text in the row's style (regular 15 by
// default), wrapped, at most two lines high.
QLabel* fieldRowLabel(const QString& text, const std::optional<TextStyle>& style, QWidget* parent);
