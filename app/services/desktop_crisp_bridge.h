#pragma once

#include "app/utils/value_stream_controller.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

// The desktop's support chat: the session strings that tell support where the user
// asked from, the chat's panel over the window and the unread-messages counter. The
// hosted chat cannot be reached from this program, so its panel says so; the counter
// is reset whenever the panel opens and nothing raises it.
class DesktopCrispBridge {
public:
    static constexpr int kPanelWidth = 420;
    static constexpr int kPanelHeight = 660;
    static constexpr int kPanelMargin = 20;

    // The one bridge of the process.
    static DesktopCrispBridge& instance();

    // Stores `value` as the chat's session string "targetScreen".
    void setSessionString(const QString& value);
    const QHash<QString, QString>& sessionStrings() const { return sessionStrings_; }

    // Opens the chat's panel over the window of `context` unless it is open: the unread
    // count goes back to 0.
    void openChat(QWidget* context);
    bool isChatOpen() const { return !panel_.isNull(); }
    QWidget* panel() const { return panel_; }
    void closeChat();
    // Forgets the chat's user and closes the chat (the full sign-out).
    void resetChat();

    // Where the panel's top-left corner goes in a window of that size.
    static QPoint panelPosition(const QSize& window);

    ValueStreamController<qint64> crispUnreadMessagesStreamController{qint64(0)};

private:
    QHash<QString, QString> sessionStrings_;
    QPointer<QWidget> panel_;
};
