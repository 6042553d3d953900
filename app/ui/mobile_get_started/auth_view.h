#pragma once

#include <QWidget>

#include <optional>

// The sign-in page. Its arguments: the sign-up flag and the hand-off values "dt" and "uuid". Only names itself until
// its screen is built.
class AuthView : public QWidget {
    Q_OBJECT
public:
    AuthView(bool signUp, std::optional<QString> handOff, std::optional<QString> uuid, QWidget* parent = nullptr);

    bool signUp() const { return signUp_; }
    // The sign-in hand-off value; never shown or logged.
    const std::optional<QString>& handOff() const { return handOff_; }
    const std::optional<QString>& uuid() const { return uuid_; }

private:
    bool signUp_;
    std::optional<QString> handOff_;
    std::optional<QString> uuid_;
};
