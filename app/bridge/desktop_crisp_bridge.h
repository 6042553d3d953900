#pragma once

#include "app/utils/value_stream_controller.h"
#include "platform/value/value.h"

#include <QPoint>
#include <QPointer>
#include <QSize>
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

class Account;
class Avatar;
class HttpClient;

// The desktop's support chat: who is chatting and the session strings that tell support
// where the user asked from, the chat's panel over the window (made by the factory the
// application's root hands in), the conversation's metadata written through the chat
// service's REST API, and the count of unread operator messages checked for a while
// after the chat opened. The chat's addresses and credentials are settings, empty as
// shipped: then no request is made and the panel says the chat cannot be reached.
class DesktopCrispBridge {
public:
    static constexpr int kPanelWidth = 420;
    static constexpr int kPanelHeight = 620;
    static constexpr int kPanelMargin = 20;
    static constexpr int kUnreadChecks = 20;
    static constexpr int kRequestTimeoutMs = 10'000;
    static constexpr int kMetaAttempts = 5;
    static constexpr std::chrono::milliseconds kMetaRetryDelay{5'000};
    // A REST answer larger than this is not read.
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;

    // Session strings in the order they were first set.
    using SessionStrings = std::vector<std::pair<QString, QString>>;
    using Warn = std::function<void(const QString& message, std::optional<platform::ValueMap> extraInfo)>;
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    // The settings of the build environment the chat needs.
    struct Settings {
        QString websiteId;
        QString identifier;  // the REST API's user
        QString key;         // the REST API's secret; never logged
        QString chatUrl;     // the embeddable chat page's site
        QString apiUrl;      // the REST API's site
        QString baseUrl;     // the web edition, for the account's link
    };

    // What a panel is built from, and how it reports back.
    struct PanelRequest {
        QUrl embedUrl;  // empty: the chat cannot be reached
        std::optional<QString> nickname;
        std::optional<QString> email;
        SessionStrings sessionStrings;
        bool resetPending = false;
        QPoint position;
        std::function<void()> close;
        std::function<void()> resetDone;
        std::function<void(const QString& sessionId)> sessionIdFound;
    };
    using PanelFactory = std::function<QWidget*(QWidget* window, PanelRequest request)>;

    DesktopCrispBridge();
    ~DesktopCrispBridge();
    DesktopCrispBridge(const DesktopCrispBridge&) = delete;
    DesktopCrispBridge& operator=(const DesktopCrispBridge&) = delete;

    // The one bridge of the process.
    static DesktopCrispBridge& instance();

    // The desktop start, first thing: the settings from the build environment's map
    // ("crispWebsiteId", "crispIdentifier", "crispKey", "crispChatUrl", "crispApiUrl",
    // "baseUrl") and where warnings go.
    void init(const platform::ValueMap& environment, Warn warn);
    void setPanelFactory(PanelFactory factory) { panelFactory_ = std::move(factory); }
    // Tests replace the timer-based wait of the metadata retries.
    void setWait(Wait wait) { wait_ = std::move(wait); }
    const Settings& settings() const { return settings_; }

    // Who is chatting: the member's name and the e-mail; the account's and the member's
    // session strings are replaced, `extra` entries with a key and a non-empty text added.
    void setChatUser(const std::optional<Account>& account, const std::optional<Avatar>& member,
                     const platform::ValueMap& extra, const std::optional<QString>& email);
    // Stores `value` as the chat's session string "targetScreen".
    void setSessionString(const QString& value);
    const SessionStrings& sessionStrings() const { return sessionStrings_; }
    // One session string, empty when it is not set.
    QString sessionString(const QString& key) const;
    const std::optional<QString>& nickname() const { return nickname_; }
    const std::optional<QString>& email() const { return email_; }
    const std::optional<QString>& conversationId() const { return conversationId_; }
    bool resetPending() const { return resetPending_; }

    // Opens the chat's panel over the window of `context` unless one is open: the unread
    // count goes back to 0 and the unread checks start again.
    void openChat(QWidget* context);
    bool isChatOpen() const { return !panel_.isNull(); }
    QWidget* panel() const { return panel_; }
    // Removes the panel; the unread checks go on.
    void closeChat();
    // The full sign-out: forgets the user, the conversation and the session strings,
    // stops the unread checks, closes the panel and asks the next panel to start a new
    // conversation.
    void resetChat();

    // Where the panel's top-left corner goes in a window of that size.
    static QPoint panelPosition(const QSize& window);

    // The unread checks: the next one's time on the device clock, none when the series
    // ended; the timer runs a check that is due (tests call it after moving the clock).
    std::optional<qint64> nextUnreadCheckAtMs() const { return nextUnreadCheckAtMs_; }
    void runDueUnreadCheck();
    int unreadCheckCounter() const { return unreadCheckCounter_; }

    // The panel reported the chat session's id: the conversation's count and metadata.
    void onSessionIdFound(const QString& sessionId);

    QCoro::Task<void> updateUnreadCrispMessages();
    // The conversation's unread operator messages; none without a conversation, on a
    // failed request or without settings.
    QCoro::Task<std::optional<qint64>> getUnreadMessagesCount();
    // Writes the nickname, e-mail and session strings as the conversation's metadata; a
    // conversation the service does not know yet is asked again, 5 requests at most.
    QCoro::Task<void> updateConversationMeta(int attempt = 1);

    // The REST API's address of the conversation, each part encoded as one path segment.
    QUrl conversationUrl(const QString& suffix = {}) const;
    // The embeddable chat page for the website, empty without a chat address.
    QUrl embedUrl() const;

    ValueStreamController<qint64> crispUnreadMessagesStreamController{qint64(0)};

private:
    void scheduleNextCheckOfUnreadMessages();
    void warn(const QString& message, std::optional<platform::ValueMap> extraInfo = std::nullopt) const;
    bool restConfigured() const;

    Settings settings_;
    Warn warn_;
    Wait wait_;
    PanelFactory panelFactory_;
    std::unique_ptr<HttpClient> http_;
    std::optional<QString> nickname_;
    std::optional<QString> email_;
    SessionStrings sessionStrings_;
    std::optional<QString> conversationId_;
    bool resetPending_ = false;
    QPointer<QWidget> panel_;
    QPointer<QWidget> opener_;  // takes the focus back when the panel closes
    QTimer unreadTimer_;
    std::optional<qint64> nextUnreadCheckAtMs_;
    int unreadCheckCounter_ = 1;
    // Ends the coroutines still waiting when the bridge goes with its process state.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
