/*
 * Shows the support panel as a child widget over the window and takes it down again. openChat()
 * builds, places and shows it; its button and Esc both run the callback that leads to closeChat(),
 * so the panel never deletes itself. panel_ is the open or closed state: being a QPointer, it also
 * turns null when the window is destroyed and takes the panel with it.
 */
#include "app/services/desktop_crisp_bridge.h"

#include "app/utils/loc_key.h"
#include "app/utils/process_state.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"support_chat"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

struct CurrentDesktopCrispBridge {
    DesktopCrispBridge bridge;
};

// The chat's panel: a white card over the window that closes with its button or Esc.
class CrispChatPanel : public QWidget {
public:
    CrispChatPanel(QWidget* window, std::function<void()> close) : QWidget(window), close_(std::move(close)) {
        setObjectName(u"tid_support_chat_panel"_s);
        setAccessibleName(loc(u"title"_s));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        auto* title = new QLabel(loc(u"title"_s), this);
        title->setObjectName(u"tid_support_chat_title"_s);
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPixelSize(18);
        title->setFont(bold);
        auto* text = new QLabel(loc(u"unavailable"_s), this);
        text->setObjectName(u"tid_support_chat_unavailable"_s);
        text->setWordWrap(true);
        auto* button = new QPushButton(locText(u"global"_s, u"close"_s), this);
        button->setObjectName(u"tid_support_chat_close"_s);
        connect(button, &QPushButton::clicked, this, [this] { close_(); });
        column->addWidget(title);
        column->addWidget(text);
        column->addStretch(1);
        column->addWidget(button, 0, Qt::AlignRight);
        // A button that is not pressed leaves Esc unhandled, so with the focus here the key
        // travels up to the panel's keyPressEvent().
        button->setFocus(Qt::OtherFocusReason);
        // No layout of the window manages the panel, so it has to watch the window's resize events
        // to follow its size.
        window->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xD1, 0xD5, 0xDB), 1));
        painter.setBrush(Qt::white);
        // A pen one pixel wide is centred on its path; the inset of half a pixel keeps the whole
        // border inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close_();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        return QWidget::eventFilter(watched, event);
    }

public:
    void place() {
        const QSize window = parentWidget()->size();
        const QPoint at = DesktopCrispBridge::panelPosition(window);
        // A window 1000 wide puts the panel at x 560 and leaves the full 420; one 300 wide puts it
        // at 20 and leaves 260. The low bound of 1 keeps the size positive in a window smaller
        // than its margins.
        const int width =
            std::clamp(window.width() - at.x() - DesktopCrispBridge::kPanelMargin, 1, DesktopCrispBridge::kPanelWidth);
        const int height = std::clamp(window.height() - at.y() - DesktopCrispBridge::kPanelMargin, 1,
                                      DesktopCrispBridge::kPanelHeight);
        setGeometry(at.x(), at.y(), width, height);
        raise();
    }

private:
    std::function<void()> close_;
};

// std::clamp requires low <= high, which a tiny window breaks: at a width of 30 the high bound is
// 10 and the low one 20. This form gives 20 there.
int crispClamp(int value, int low, int high) {
    // A window narrower than the margins puts the panel at the low bound.
    return std::max(low, std::min(value, high));
}
}  // namespace

DesktopCrispBridge& DesktopCrispBridge::instance() {
    return ProcessState::current().get<CurrentDesktopCrispBridge>().bridge;
}

void DesktopCrispBridge::setSessionString(const QString& value) { sessionStrings_.insert(u"targetScreen"_s, value); }

QPoint DesktopCrispBridge::panelPosition(const QSize& window) {
    // 440 and 680 are the panel's width and height plus one margin, so they must change with those
    // constants. A window of 1000 by 800 gives (560, 120).
    return {crispClamp(window.width() - 440, kPanelMargin, window.width() - kPanelMargin),
            crispClamp(window.height() - 680, kPanelMargin, window.height() - kPanelMargin)};
}

void DesktopCrispBridge::openChat(QWidget* context) {
    if (panel_ || !context) return;
    crispUnreadMessagesStreamController.add(0);
    auto* panel = new CrispChatPanel(context->window(), [this] { closeChat(); });
    panel_ = panel;
    panel->place();
    panel->show();
}

void DesktopCrispBridge::closeChat() {
    if (!panel_) return;
    QWidget* panel = panel_;
    // Cleared first, so the chat counts as closed at once and can be opened anew. The deletion is
    // deferred because this can run inside the panel's own click or key handler.
    panel_ = nullptr;
    panel->hide();
    panel->deleteLater();
}

void DesktopCrispBridge::resetChat() {
    sessionStrings_.clear();
    closeChat();
}
