#pragma once

#include "platform/value/value.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;

// A plain-text editor of one JSON value. It reports the value when it opens and after
// every edit that leaves the text valid JSON; invalid text is not reported, and the
// place where it breaks is marked and named under the text.
class JsonTextEditor : public QWidget {
    Q_OBJECT
public:
    struct Options {
        platform::Value value;
        std::function<void(const platform::Value&)> onChanged;
        std::optional<QString> id;
    };

    explicit JsonTextEditor(Options options, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return editor_; }
    QString text() const;
    void setText(const QString& text);
    // "Line 3, column 7: …" while the text is not valid JSON; empty otherwise.
    QString errorText() const;

private:
    void check();

    Options options_;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* error_ = nullptr;
};
