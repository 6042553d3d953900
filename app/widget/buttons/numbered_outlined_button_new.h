#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

// A pill-shaped filter chip above a list, with an optional count badge; selected chips
// take their accent as border and faint fill.
class NumberedOutlinedButtonNew : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> onTap;
        QColor accent;
        std::optional<QColor> textColor;
        std::optional<QColor> hoverColor;
        bool selected = false;
        std::optional<int> count;
        QString label;
    };

    explicit NumberedOutlinedButtonNew(Options options, QWidget* parent = nullptr);

    bool isSelected() const { return options_.selected; }
    void setSelected(bool selected) {
        options_.selected = selected;
        update();
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
};
