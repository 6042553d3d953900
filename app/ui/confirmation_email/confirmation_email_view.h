#pragma once

#include <QWidget>

#include <optional>

// The page that confirms an e-mail address. Only names itself until its screen is built.
class ConfirmationEmailView : public QWidget {
    Q_OBJECT
public:
    ConfirmationEmailView(std::optional<QString> uuid, std::optional<QString> innerVerify, QWidget* parent = nullptr);

    const std::optional<QString>& uuid() const { return uuid_; }
    const std::optional<QString>& innerVerify() const { return innerVerify_; }

private:
    std::optional<QString> uuid_;
    std::optional<QString> innerVerify_;
};
