#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

// Support staff's way out on a child's computer, where closing the window only asks for
// a PIN: Ctrl+Alt+C anywhere in the application, also over a popup, calls `onQuit` once
// per key press. Other shortcuts never see that combination.
class QuitShortcuts : public QObject {
    Q_OBJECT
public:
    // Listens application-wide for as long as it lives.
    QuitShortcuts(std::function<void()> onQuit, QObject* parent = nullptr);
    ~QuitShortcuts() override;

    static bool matches(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onQuit_;
};
