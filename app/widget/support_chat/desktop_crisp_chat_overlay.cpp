/*
 * Floats a draggable chat panel over its parent window and prepares the web page inside it. Once
 * the page has loaded, a timer probes it until it answers that it is ready; then an optional
 * session reset runs, the user's data is pushed as script, and a second timer polls for the
 * session id. Results go back to the owner through the callbacks in the options, and closing is
 * also left to the owner. Without a usable page or address, the body shows a notice instead, with
 * a browser button where possible.
 */
#include "app/widget/support_chat/desktop_crisp_chat_overlay.h"

#include "app/utils/crisp_commands.h"
#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"
#include "platform/core/callback_awaiter.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr char16_t kChatDragGlyph = 0xe945;   // drag_indicator
constexpr char16_t kChatCloseGlyph = 0xe5cd;  // close

QString chatLoc(const QString& key) { return locText(u"support_chat"_s, key); }

// The page's work, holding the page for as long as it runs.
QCoro::Task<platform::Expected<QString>> chatRunScript(std::shared_ptr<ChatPage> page, QString script) {
    auto running = page->runScript(script);
    co_return co_await std::move(running);
}

// Turns a single-shot timer into something a coroutine can await without blocking the event loop.
// The boolean merely signals completion.
QCoro::Task<void> chatWaitOnTimer(std::chrono::milliseconds duration) {
    co_await platform::awaitCallback<bool>([duration](std::function<void(bool)> done) {
        QTimer::singleShot(duration, [done = std::move(done)] { done(true); });
    });
}

// The header's diagonal purple-to-blue ground with the panel's top corners.
class ChatOverlayHeader : public QWidget {
public:
    explicit ChatOverlayHeader(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, KitColors::kPurple);
        gradient.setColorAt(1, KitColors::kFilterBlue);
        QPainterPath shape;
        // The shape reaches ten pixels below the widget and is clipped to it, so its lower rounded
        // corners are cut off and the header meets the body with a straight edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 10), 10, 10);
        painter.setClipRect(rect());
        painter.fillPath(shape, gradient);
    }
};

}  // namespace

DesktopCrispChatOverlay::DesktopCrispChatOverlay(Options options, QWidget* window)
    : QWidget(window), options_(std::move(options)) {
    setObjectName(u"tid_support_chat_panel"_s);
    setAccessibleName(u"Support Chat"_s);
    setFocusPolicy(Qt::StrongFocus);
    // The pause can be supplied by the caller; otherwise the timer-based one is used, so inject
    // can call it without a test.
    if (!options_.wait) options_.wait = chatWaitOnTimer;
    readinessTimer_.setInterval(kReadinessInterval);
    connect(&readinessTimer_, &QTimer::timeout, this, [this] { checkReadiness(); });
    sessionIdTimer_.setInterval(kSessionIdInterval);
    connect(&sessionIdTimer_, &QTimer::timeout, this, [this] { trySessionId(); });

    // The page must be decided before buildBody, which chooses between the chat view and the
    // notice by whether it exists.
    if (options_.makePage && options_.embedUrl.isValid() && !options_.embedUrl.isEmpty()) page_ = options_.makePage();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildBody(), 1);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(KitColors::withAlpha(KitColors::kShadow, 0.25));
    setGraphicsEffect(shadow);
    resize(kWidth, kHeight);
    // The window's resize events bring the panel back within bounds through eventFilter.
    if (window) window->installEventFilter(this);
    // The size is set before this call because the clamping uses the panel's width.
    moveTo(options_.position);
    if (page_) {
        // The load may finish after the panel is gone, so the callback holds a guarded pointer.
        // Loading starts last, so that even an immediate callback finds the header, body and cover
        // built.
        QPointer<DesktopCrispChatOverlay> self(this);
        page_->load(options_.embedUrl, [self] {
            if (self) self->pageFinished();
        });
    }
}

DesktopCrispChatOverlay::~DesktopCrispChatOverlay() {
    readinessTimer_.stop();
    sessionIdTimer_.stop();
}

QWidget* DesktopCrispChatOverlay::buildHeader() {
    auto* header = new ChatOverlayHeader(this);
    header_ = header;
    header->setObjectName(u"tid_support_chat_header"_s);
    header->setFixedHeight(kHeaderHeight);
    header->setCursor(Qt::OpenHandCursor);
    // Mouse events that the two labels leave unhandled pass up to the header, so dragging also
    // works on the icon and the title.
    header->installEventFilter(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 8, 0);
    QFont icons(u"Material Icons"_s);
    icons.setPixelSize(22);
    auto* handle = new QLabel(QString(QChar(kChatDragGlyph)), header);
    handle->setFont(icons);
    auto* title = new QLabel(u"Support Chat"_s, header);
    title->setObjectName(u"tid_support_chat_title"_s);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    title->setFont(bold);
    for (QLabel* label : {handle, title}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, KitColors::kOnColour);
        label->setPalette(palette);
    }
    auto* close = new QToolButton(header);
    close->setObjectName(u"tid_support_chat_close"_s);
    close->setAutoRaise(true);
    close->setFont(icons);
    close->setText(QString(QChar(kChatCloseGlyph)));
    close->setToolTip(locText(u"global"_s, u"close"_s));
    close->setAccessibleName(close->toolTip());
    QPalette palette = close->palette();
    palette.setColor(QPalette::ButtonText, KitColors::kOnColour);
    close->setPalette(palette);
    connect(close, &QToolButton::clicked, this, [this] {
        // The panel does not hide or delete itself; that is up to the owner's callback.
        if (options_.close) options_.close();
    });
    row->addWidget(handle);
    row->addSpacing(6);
    row->addWidget(title, 1);
    row->addWidget(close);
    return header;
}

QWidget* DesktopCrispChatOverlay::buildBody() {
    auto* body = new QWidget(this);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    if (page_) {
        QWidget* view = page_->view();
        if (view) {
            view->setParent(body);
            stack->addWidget(view);
        }
        // The white cover with its spinner stays over the page while it loads.
        cover_ = new QWidget(body);
        cover_->setObjectName(u"tid_support_chat_loading"_s);
        auto* coverColumn = new QVBoxLayout(cover_);
        coverColumn->addWidget(WaitingScreen::makeSpinner(KitColors::kFilterBlue, cover_), 0, Qt::AlignCenter);
        cover_->raise();
        // The cover is in no layout, as it has to overlap the view. The filter on the body gives
        // it the body's size at each resize.
        body->installEventFilter(this);
        return body;
    }
    // Nothing will load in this branch, and the cover stays null, which setLoading and eventFilter
    // allow for.
    loading_ = false;
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 20, 20, 20);
    auto* text = new QLabel(chatLoc(u"unavailable"_s), body);
    text->setObjectName(u"tid_support_chat_unavailable"_s);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    // The callback is tested here, once, so the click handler can call it directly.
    if (options_.openInBrowser && options_.embedUrl.isValid() && !options_.embedUrl.isEmpty()) {
        auto* open = new QPushButton(chatLoc(u"open_in_browser"_s), body);
        open->setObjectName(u"tid_support_chat_open_in_browser"_s);
        connect(open, &QPushButton::clicked, this, [this] { options_.openInBrowser(options_.embedUrl); });
        column->addWidget(open);
    }
    stack->addLayout(column);
    return body;
}

void DesktopCrispChatOverlay::setLoading(bool loading) {
    loading_ = loading;
    if (cover_) cover_->setVisible(loading);
}

void DesktopCrispChatOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KitColors::kSurface);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void DesktopCrispChatOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (options_.close) options_.close();
        // Escape is consumed even when no close callback is set.
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DesktopCrispChatOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        moveTo(pos());
    } else if (watched == header_) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Global coordinates are used because the header moves along with the drag, which
            // would shift local ones under the pointer.
            dragFrom_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            return true;
        }
        // A move counts only after a press has set the start point.
        if (event->type() == QEvent::MouseMove && dragFrom_) {
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            dragBy(at - *dragFrom_);
            // Each move becomes the start of the next, so deltas are incremental: a press at (100,
            // 100) and moves to (110, 105) and (115, 105) shift the panel by (10, 5) and then by
            // (5, 0).
            dragFrom_ = at;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            dragFrom_.reset();
            return true;
        }
    }
    if (cover_ && watched == cover_->parentWidget() && event->type() == QEvent::Resize)
        cover_->setGeometry(cover_->parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DesktopCrispChatOverlay::dragBy(QPoint delta) { moveTo(pos() + delta); }

void DesktopCrispChatOverlay::moveTo(QPoint position) {
    // The header stays inside the window, so the panel can always be closed or dragged back.
    QWidget* window = parentWidget();
    if (!window) {
        move(position);
        return;
    }
    // Horizontally the whole panel must fit, while vertically the header is enough, so the body
    // may hang below the window. If the window is 300 wide and the panel 400, the difference of
    // -100 becomes 0, which also keeps the lower clamp bound from exceeding the upper.
    const int maxX = std::max(0, window->width() - width());
    const int maxY = std::max(0, window->height() - kHeaderHeight);
    move(std::clamp(position.x(), 0, maxX), std::clamp(position.y(), 0, maxY));
    raise();
}

void DesktopCrispChatOverlay::pageFinished() {
    if (!page_) return;
    // While a reset is pending the cover stays, so the earlier conversation is not shown; inject
    // lifts it after the reset succeeds.
    if (!options_.resetPending) setLoading(false);
    // A further load gets a full set of checks again.
    readinessChecks_ = 0;
    readinessTimer_.start();
}

void DesktopCrispChatOverlay::checkReadiness() {
    // Once injection has begun no further probing is needed. The flag is not set back here, so a
    // panel injects at most once, even if the page loads again.
    if (!page_ || injecting_) {
        readinessTimer_.stop();
        return;
    }
    // The limit stops new probes but does not discard answers under way: a late "true" still leads
    // to injection.
    if (readinessChecks_ >= kReadinessChecks) {
        readinessTimer_.stop();
        return;
    }
    ++readinessChecks_;
    // A check still waiting for the page does not hold the next tick back.
    guarded(this, chatRunScript(page_, CrispCommands::readinessProbe()),
            [this](platform::Expected<QString> answer) {
                // Several probes can be open together. If two of them answer "true", the first
                // sets the flag through inject and the second is dropped here.
                if (injecting_ || !answer || answer->trimmed() != u"true"_s) return;
                readinessTimer_.stop();
                inject();
            });
}

void DesktopCrispChatOverlay::inject() {
    // Set before any script runs, so that answers arriving during the reset cannot start a second
    // injection.
    injecting_ = true;
    if (!options_.resetPending) {
        pushCommands();
        return;
    }
    std::shared_ptr<ChatPage> page = page_;
    Wait wait = options_.wait;
    // The lambda captures nothing and takes page and wait as parameters, because a coroutine
    // copies its parameters into its own frame. Captures would stay in the lambda object, which is
    // destroyed when inject returns while the coroutine may still be suspended.
    auto resetting = [](std::shared_ptr<ChatPage> page, Wait wait) -> QCoro::Task<platform::Expected<QString>> {
        auto running = chatRunScript(page, CrispCommands::sessionReset());
        platform::Expected<QString> reset = co_await std::move(running);
        // A failed reset skips the pause and is reported at once.
        if (!reset) co_return reset;
        auto pausing = wait(kResetPause);
        co_await std::move(pausing);
        co_return reset;
    };
    guarded(this, resetting(std::move(page), std::move(wait)), [this](platform::Expected<QString> reset) {
        if (!reset) {
            // The cover stays and nothing is set; the next panel tries again.
            if (options_.warn) options_.warn(u"Crisp session reset failed: "_s + reset.error().message);
            return;
        }
        // The order matters: the reset is marked done and reported before the cover lifts, and the
        // user's data goes in last, after the old session has been cleared.
        options_.resetPending = false;
        if (options_.resetDone) options_.resetDone();
        setLoading(false);
        pushCommands();
    });
}

void DesktopCrispChatOverlay::pushCommands() {
    const QString commands = CrispCommands::build(options_.nickname, options_.email, options_.sessionStrings);
    // With nothing to push, the search for the session id does not start either.
    if (commands.isEmpty()) return;
    guarded(this, chatRunScript(page_, commands), [this](platform::Expected<QString> pushed) {
        if (!pushed && options_.warn)
            options_.warn(u"Crisp user-data injection failed: "_s + pushed.error().message);
    });
    // The search does not wait for the push to succeed. The two tests keep a second call from
    // restarting a search that is running or has already made tries.
    if (sessionIdTries_ == 0 && !sessionIdTimer_.isActive()) sessionIdTimer_.start();
}

void DesktopCrispChatOverlay::trySessionId() {
    // The timer stops on the tick after the last try, which leaves that try one interval to
    // answer.
    if (!page_ || sessionIdTries_ >= kSessionIdTries) {
        sessionIdTimer_.stop();
        return;
    }
    ++sessionIdTries_;
    guarded(this, chatRunScript(page_, CrispCommands::sessionIdProbe()), [this](platform::Expected<QString> answer) {
        // A stopped timer means the id was found or the tries ran out, so answers from overlapping
        // probes are ignored and the owner is told at most once per search.
        if (!answer || !sessionIdTimer_.isActive()) return;
        QString id = *answer;
        // The script result may come with its quotes: "abc" in quotes becomes abc, and a pair of
        // empty quotes becomes an empty string, which leaves the timer running for another try.
        id.remove(u'"').remove(u'\'');
        id = id.trimmed();
        if (id.isEmpty()) return;
        sessionIdTimer_.stop();
        if (options_.sessionIdFound) options_.sessionIdFound(id);
        // Once more, now that the page knows its conversation.
        const QString commands = CrispCommands::build(options_.nickname, options_.email, options_.sessionStrings);
        guarded(this, chatRunScript(page_, commands), [this](platform::Expected<QString> pushed) {
            if (!pushed && options_.warn)
                options_.warn(u"Crisp user-data injection failed: "_s + pushed.error().message);
        });
    });
}
