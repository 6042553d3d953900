#pragma once

#include "app/enum/help_target_screen.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

// The count of unread support-chat messages on the help button's corner; no space at
// all below 1.
class UnreadAIHelpMessagesBadge : public QWidget {
    Q_OBJECT
public:
    explicit UnreadAIHelpMessagesBadge(const LiveSource<qint64>& unread, QWidget* parent = nullptr);
    ~UnreadAIHelpMessagesBadge() override;

    qint64 count() const { return count_; }
    // What the badge shows.
    QString text() const;
    void setUnreadMessagesCount(qint64 count);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 count_ = 0;
    SubscriptionBag subscriptions_;
};

// The floating "help" button: opens the support chat and tells it which screen the user
// asked from. The desktop has no on-screen keyboard, so it always shows.
class AIHelpFloatingButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<qint64> unread;  // the chat's unread messages
        // Sets the chat's "targetScreen" session string, then opens the chat over `context`.
        std::function<void(const QString& targetScreen, QWidget* context)> openChat;
    };

    static constexpr int kHeight = 48;

    AIHelpFloatingButton(HelpTargetScreen screen, Dependencies dependencies, QWidget* parent = nullptr);

    UnreadAIHelpMessagesBadge* badge() const { return badge_; }
    QSize sizeHint() const override;
    // Looks the label up again (the language changed).
    void retranslate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    HelpTargetScreen screen_;
    Dependencies dependencies_;
    UnreadAIHelpMessagesBadge* badge_ = nullptr;
};
