#pragma once

#include "platform/core/expected.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;

// The chat's web page as the panel drives it. No web engine is built into this program:
// a desktop that has one provides the page; without it the panel says the chat cannot be
// reached.
class ChatPage {
public:
    virtual ~ChatPage() = default;
    // The page's view, owned by the page until the panel takes it into its layout.
    virtual QWidget* view() = 0;
    // Loads `url`; `finished` runs when the page has loaded.
    virtual void load(const QUrl& url, std::function<void()> finished) = 0;
    // Runs `script` in the page: its result as text, or the error.
    virtual QCoro::Task<platform::Expected<QString>> runScript(const QString& script) = 0;
};

// The support chat's floating panel: 420 × 620 with a gradient header ("Support Chat",
// a drag handle and a close icon) over the chat page. Once the page has loaded it waits
// for the chat script (every 300 ms, 50 times at most), resets the chat's session first
// when asked to, sets who is chatting and the session strings, then looks for the chat
// session's id (every 2 s, 30 times at most) and reports it. Dragging the header moves
// the panel, its header kept inside the window; Esc closes it.
class DesktopCrispChatOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 620;
    static constexpr int kHeaderHeight = 56;
    static constexpr int kReadinessChecks = 50;
    static constexpr std::chrono::milliseconds kReadinessInterval{300};
    static constexpr int kSessionIdTries = 30;
    static constexpr std::chrono::milliseconds kSessionIdInterval{2'000};
    static constexpr std::chrono::milliseconds kResetPause{500};

    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    struct Options {
        QUrl embedUrl;  // empty: the chat cannot be reached
        std::optional<QString> nickname;
        std::optional<QString> email;
        std::vector<std::pair<QString, QString>> sessionStrings;
        bool resetPending = false;
        QPoint position;
        std::function<void()> close;
        std::function<void()> resetDone;
        std::function<void(const QString& sessionId)> sessionIdFound;
        // The page, none where no web engine is at hand.
        std::function<std::unique_ptr<ChatPage>()> makePage;
        // Opens the chat in the desktop's browser instead; offered when the page can't be.
        std::function<void(const QUrl&)> openInBrowser;
        std::function<void(const QString&)> warn;
        Wait wait;  // the reset's pause; a timer when not given
    };

    DesktopCrispChatOverlay(Options options, QWidget* window);
    ~DesktopCrispChatOverlay() override;

    bool isLoading() const { return loading_; }
    bool hasPage() const { return page_ != nullptr; }
    int readinessChecks() const { return readinessChecks_; }
    int sessionIdTries() const { return sessionIdTries_; }
    bool isCheckingReadiness() const { return readinessTimer_.isActive(); }
    bool isSeekingSessionId() const { return sessionIdTimer_.isActive(); }

    // The steps the page and the timers drive; tests call them after moving the clock.
    void pageFinished();
    void checkReadiness();
    void trySessionId();

    // Moves the panel by `delta`, its header kept inside the window.
    void dragBy(QPoint delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildBody();
    void setLoading(bool loading);
    void inject();
    void pushCommands();
    void moveTo(QPoint position);

    Options options_;
    std::shared_ptr<ChatPage> page_;
    QWidget* header_ = nullptr;
    QWidget* cover_ = nullptr;
    QTimer readinessTimer_;
    QTimer sessionIdTimer_;
    int readinessChecks_ = 0;
    int sessionIdTries_ = 0;
    bool loading_ = true;
    bool injecting_ = false;
    std::optional<QPoint> dragFrom_;
};
