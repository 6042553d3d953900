#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class ProgressButton;

// The sheet that asks for a link's address when nothing is selected. Submitting (the
// button or Enter) closes the sheet; an empty address only shows a short warning,
// any other is handed on, with "http://" put in front when it has no scheme.
class MarkdownModalInputUrl : public QWidget {
    Q_OBJECT
public:
    explicit MarkdownModalInputUrl(std::function<void(const QString& url)> onUrl, QWidget* parent = nullptr);

    // The address to link to: none for an empty one; "http://" before one without
    // "http://" or "https://".
    static std::optional<QString> completeUrl(const QString& typed);

    QLineEdit* input() const { return input_; }
    void submit();

private:
    std::function<void(const QString&)> onUrl_;
    QLineEdit* input_ = nullptr;
    ProgressButton* submit_ = nullptr;
};
