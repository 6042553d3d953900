#pragma once

#include "app/widget/theme/kit_colors.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>

class QLabel;

// The tappable white card that shows a time (a slot's start or end) in the calendar dialog.
class TsCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QColor color = KitColors::kSurface;
        QMargins padding = QMargins(10, 5, 10, 5);
        qreal cornerRadius = 5;
        QString text;
        std::function<void()> onTap;
    };

    static inline const QColor kBorderColor = KitColors::kRule;

    explicit TsCard(Options options, QWidget* parent = nullptr);

    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    QLabel* label_ = nullptr;
};
