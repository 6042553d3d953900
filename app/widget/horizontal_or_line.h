#pragma once

#include "app/widget/theme/text_style.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// The "or" divider between two ways of doing one thing: a thin line, a short text, and
// another thin line.
class HorizontalOrLine : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalOrLine(const QString& text, std::optional<TextStyle> style = std::nullopt,
                              QWidget* parent = nullptr);

    QString text() const;

private:
    QLabel* label_ = nullptr;
};
