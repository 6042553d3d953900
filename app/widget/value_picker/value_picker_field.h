#pragma once

#include "app/widget/theme/text_style.h"

#include <QMargins>
#include <QVariant>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

// A read-only field showing the chosen value; a click (or Enter or Space) opens a
// `ValuePickerDialog` and a different value picked there becomes the field's.
class ValuePickerField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> testId;  // "tid_value_picker_field" when not given
        std::optional<QString> label;
        QString dialogTitle;
        std::function<void(const std::optional<QVariant>&)> onChanged;
        std::optional<QVariant> value;
        std::optional<QMargins> padding;
        std::optional<QMargins> contentPadding;
        QVariantList values;
        std::function<QString(const std::optional<QVariant>&)> fieldLabel;
        std::function<QString(const QVariant&)> listLabel;
        qreal fontSize = 38;
    };

    explicit ValuePickerField(Options options, QWidget* parent = nullptr);

    const std::optional<QVariant>& selectedValue() const { return selected_; }
    QString shownText() const;
    // Rebuilt with another given value (absent too).
    void setValue(const std::optional<QVariant>& value);
    // What a click does: the dialog, then the picked value when it differs.
    QCoro::Task<void> open();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const std::optional<QVariant>& value);

    Options options_;
    std::optional<QVariant> selected_;
    QLineEdit* field_ = nullptr;
    bool opening_ = false;
};
