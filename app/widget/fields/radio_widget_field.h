/*
 * Holds a radio and its label as one widget whose current state lives in the radio. options_.value
 * is only the starting value, so later reads and writes go through radio_.
 */
#pragma once

#include "app/widget/fields/radio_field.h"
#include "app/widget/theme/text_style.h"

#include <QWidget>

// A radio row: the radio, then its label; a click anywhere on the row chooses it.
class RadioWidgetField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool value = false;
        std::function<void(bool)> onChanged;
        std::optional<QString> label;
        std::optional<TextStyle> labelStyle;
        std::optional<QColor> fillColor;
    };

    explicit RadioWidgetField(Options options, QWidget* parent = nullptr);

    bool value() const { return radio_->value(); }
    // Does not run onChanged, since the radio emits chosenByUser only from chooseByUser().
    void setValue(bool value) { radio_->setValue(value); }
    RadioField* radio() const { return radio_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Options options_;
    RadioField* radio_ = nullptr;
};
