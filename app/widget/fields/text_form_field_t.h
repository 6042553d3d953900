#pragma once

#include "app/widget/theme/text_style.h"

#include <QLineEdit>

#include <optional>

// Qt's plain line edit with a test id, for places that want the toolkit's field without
// the look of InputField.
class TextFormFieldT : public QLineEdit {
    Q_OBJECT
public:
    struct Options {
        std::optional<QString> id;
        std::optional<QString> initialValue;
        std::optional<QString> hint;
        std::optional<QString> accessibleName;
        Qt::InputMethodHints inputMethodHints = Qt::ImhNone;
        bool readOnly = false;
        std::optional<TextStyle> style;
    };

    explicit TextFormFieldT(Options options, QWidget* parent = nullptr);
};
