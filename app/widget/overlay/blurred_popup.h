#pragma once

#include "app/widget/overlay/popup_stack_manager.h"

#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// One popup layer over the window: a blurred, darkened picture of what lies beneath,
// with the content centred above it. Layers stack in the window's overlay host; while
// one is open nothing beneath it takes clicks, keys or shortcuts (and assistive tools see
// it unavailable), focus goes into the layer and comes back to where it was on close.
class BlurredPopup : public QWidget {
    Q_OBJECT
public:
    using Result = std::optional<QVariant>;

    // A layer over `host` showing `content` (which it takes). It closes with no value when
    // `opener` is destroyed first.
    BlurredPopup(QWidget* host, QWidget* content, QObject* opener);
    ~BlurredPopup() override;

    // The layer that holds `widget`, or null.
    static BlurredPopup* containing(const QWidget* widget);

    // Closes the layer with `result` (none: closed without an answer). Only the first call
    // counts.
    void finish(Result result = std::nullopt);
    bool finished() const { return finished_; }
    // Esc closes the layer with no value (for dialogs that have a close or Cancel).
    void setClosableByEscape(bool closable) { closableByEscape_ = closable; }

    // Called once with the result when the layer closes (or is destroyed).
    void onFinished(std::function<void(Result)> done);

    QWidget* content() const { return content_; }
    qint64 stackId() const { return id_; }
    // The shares this layer drew with at its last rebuild.
    double blurIntensity() const { return blur_; }
    double overlayOpacity() const { return opacity_; }
    int rebuilds() const { return rebuilds_; }
    // The picture of what lies beneath, as it was taken (a quarter of the window's size).
    QSize backdropSize() const { return backdrop_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void close(Result result, bool settleLater);
    void deliver();

    QPointer<QWidget> host_;
    QPointer<PopupStackManager> manager_;
    QWidget* content_ = nullptr;
    QPixmap backdrop_;
    QPixmap blurred_;
    QPointer<QWidget> focusBefore_;
    qint64 id_ = 0;
    PopupStackManager::CallbackId callbackId_ = 0;
    double blur_ = 0;
    double opacity_ = 0;
    int rebuilds_ = 0;
    bool finished_ = false;
    bool closableByEscape_ = false;
    Result result_;
    std::function<void(Result)> done_;
};

namespace PopupStack {

// The overlay host of the window that holds `widget` (the layer between the root and the
// toasts), or null when there is none.
QWidget* hostFor(const QWidget* widget);

// Makes the widgets beneath the open layers of `host` take no input, and the top layer
// take it again; with no layer open the host hides and everything beneath is back.
void updateInput(QWidget* host);

// Shows `content` in a new popup layer over the window of `opener` and gives the layer's
// result when it closes; none when it closed without one, when `opener` went first, or
// when there is no overlay host.
QCoro::Task<BlurredPopup::Result> showInPopup(QWidget* opener, QWidget* content);

// The same for a sheet: `content` in a white panel with 16 of margin at its top, at most
// 620 wide and 80 % of the window's height, its corners rounded, on the same stack.
QCoro::Task<BlurredPopup::Result> showInModalBottomSheet(QWidget* opener, QWidget* content);

// The object name of the overlay host.
inline constexpr char16_t kOverlayHostName[] = u"appPopupOverlayKey";

}  // namespace PopupStack
