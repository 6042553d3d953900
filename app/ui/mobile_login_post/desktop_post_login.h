#pragma once

#include <QWidget>

#include <functional>

// The step after sign-in on the desktop: with a user, an avatar and a mode selected it
// opens the dashboard; otherwise it locks the screens and asks who uses the computer.
class DesktopPostLogin : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Whether the user, avatar and mode ids are all selected.
        std::function<bool()> selectionComplete;
        std::function<void()> lockScreens;
        std::function<void(const QString& route)> replaceTo;
        std::function<void()> navigateToDashboard;
    };
    explicit DesktopPostLogin(Dependencies dependencies, QWidget* parent = nullptr);

private:
    void decide();

    Dependencies dependencies_;
};
