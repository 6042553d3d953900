#pragma once

#include <QWidget>

#include <optional>

// The page of a one-off action link; its arguments are the link's values. Only names itself until its screen is built.
class OneOffActionView : public QWidget {
    Q_OBJECT
public:
    struct Arguments {
        std::optional<QString> email;
        std::optional<QString> deviceId;
        std::optional<QString> timeStamp;
        std::optional<QString> action;
        std::optional<QString> hash;
    };
    explicit OneOffActionView(Arguments arguments, QWidget* parent = nullptr);
    const Arguments& arguments() const { return arguments_; }

private:
    Arguments arguments_;
};
