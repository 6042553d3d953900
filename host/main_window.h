#pragma once

#include <QMainWindow>

#include <functional>

// The program's one main window: at least 1260×840, with no minimise button. A click
// on its close button does not close it; it is reported, and the App decides.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 1260;
    static constexpr int kMinimumHeight = 840;

    explicit MainWindow(QWidget* parent = nullptr);

    // The area the App fills.
    QWidget* appArea() const { return appArea_; }
    void setCloseRequestHandler(std::function<void()> handler) { onCloseRequest_ = std::move(handler); }
    // Lets the next close through (the App asked to quit).
    void allowClose() { closeAllowed_ = true; }
    // Gives the window a minimise button, or takes it away.
    void setMinimizeButtonEnabled(bool enabled);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* appArea_;
    std::function<void()> onCloseRequest_;
    bool closeAllowed_ = false;
};
