#include "app/widget/overlay/blurred_popup.h"

#include "app/widget/theme/kit_colors.h"
#include "platform/core/callback_awaiter.h"

#include <QApplication>
#include <QBackingStore>
#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Marks the widgets a popup turned off, so only those are turned on again.
constexpr char kPopupDisabledProperty[] = "kestrovaPopupDisabled";

// The picture beneath a layer is what the window shows, at a quarter of its size, blurred
// there and drawn stretched: a blur hides the lost detail and costs a sixteenth of the
// window's pixels. It is read from the window's backing store when that is a picture in
// memory (no widget paints again), else the window is rendered at that size.
constexpr int kPopupBackdropScale = 4;

QPixmap grabPopupBackdrop(QWidget* window) {
    const QSize size(std::max(1, window->width() / kPopupBackdropScale),
                     std::max(1, window->height() / kPopupBackdropScale));
    QWidget* top = window->window();
    QBackingStore* store = top->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image && top->isVisible()) {
        const QImage& shown = *static_cast<const QImage*>(device);
        const qreal ratio = shown.devicePixelRatio();
        const QRect area(window->mapTo(top, QPoint(0, 0)) * ratio, window->size() * ratio);
        if (!shown.isNull() && shown.rect().contains(area))
            return QPixmap::fromImage(shown.copy(area).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    QPixmap small(size);
    small.fill(window->palette().color(QPalette::Window));
    QPainter painter(&small);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(double(size.width()) / std::max(1, window->width()),
                  double(size.height()) / std::max(1, window->height()));
    window->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return small;
}

QPixmap blurredPopupBackdrop(const QPixmap& source, double sigma) {
    if (source.isNull() || sigma <= 0) return source;
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem(source);
    auto* blur = new QGraphicsBlurEffect;
    // The effect's radius spans about two and a half standard deviations.
    blur->setBlurRadius(sigma * 2.5 / kPopupBackdropScale);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    scene.addItem(item);
    QPixmap out(source.size());
    out.setDevicePixelRatio(source.devicePixelRatio());
    // Opaque, so the layer can cover the window beneath: the blur's edges fade into the
    // window's colour.
    out.fill(QApplication::palette().color(QPalette::Window));
    QPainter painter(&out);
    const QRectF logical(QPointF(0, 0), source.deviceIndependentSize());
    scene.render(&painter, logical, logical);
    return out;
}

void turnOffForPopup(QWidget* widget) {
    if (!widget->isEnabled() || widget->property(kPopupDisabledProperty).toBool()) return;
    widget->setProperty(kPopupDisabledProperty, true);
    widget->setEnabled(false);
}

void turnOnAfterPopup(QWidget* widget) {
    if (!widget->property(kPopupDisabledProperty).toBool()) return;
    widget->setProperty(kPopupDisabledProperty, QVariant());
    widget->setEnabled(true);
}

// The white panel a sheet's content sits in.
class PopupSheetPanel : public QWidget {
public:
    explicit PopupSheetPanel(QWidget* content) {
        setObjectName(u"tid_popup_sheet"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, kSheetTopMargin, 0, 0);
        layout->addWidget(content);
        setMaximumWidth(kSheetMaxWidth);
    }

    QSize sizeHint() const override {
        QSize hint = QWidget::sizeHint();
        if (parentWidget()) hint.setHeight(std::min(hint.height(), parentWidget()->height() * 8 / 10));
        return hint;
    }

    static constexpr int kSheetTopMargin = 16;
    static constexpr int kSheetMaxWidth = 620;
    static constexpr int kSheetRadius = 16;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect(), kSheetRadius, kSheetRadius);
        painter.fillPath(path, palette().color(QPalette::Base));
    }
    void resizeEvent(QResizeEvent*) override {
        if (parentWidget()) setMaximumHeight(parentWidget()->height() * 8 / 10);
    }
};

// `content` itself when it takes focus, else the first widget within it that Tab would
// reach, in the focus chain's order; null when there is none.
QWidget* firstFocusableIn(QWidget* content) {
    if (content->focusPolicy() != Qt::NoFocus) return content;
    for (QWidget* w = content->nextInFocusChain(); w != content && content->isAncestorOf(w); w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(content)) return w;
    return nullptr;
}

}  // namespace

BlurredPopup::BlurredPopup(QWidget* host, QWidget* content, QObject* opener)
    : QWidget(host), host_(host), content_(content) {
    setObjectName(u"tid_blurred_popup"_s);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    focusBefore_ = QApplication::focusWidget();
    // What lies beneath, taken before this layer shows.
    if (QWidget* window = host->parentWidget()) backdrop_ = grabPopupBackdrop(window);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_, 0, 0, Qt::AlignCenter);

    manager_ = &PopupStackManager::of(host);
    id_ = manager_->push();
    callbackId_ = manager_->registerCallback([this] { rebuild(); });
    if (opener) connect(opener, &QObject::destroyed, this, [this] { close(std::nullopt, true); });

    setGeometry(host->rect());
    host->installEventFilter(this);
    rebuild();
    show();
    raise();
    PopupStack::updateInput(host);
    // Focus goes to the layer's first control that Tab would reach (or the layer itself,
    // which keeps keys from the window beneath); a click on the backdrop leaves it where
    // it is. A title or text before the first field is passed over.
    setFocusPolicy(Qt::NoFocus);
    if (QWidget* first = firstFocusableIn(content_))
        first->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

BlurredPopup::~BlurredPopup() {
    if (manager_) {
        manager_->unregisterCallback(callbackId_);
        manager_->pop(id_);
    }
    if (!finished_) {
        // Destroyed without closing (its window went): the awaiting side gets no value,
        // and the rest of the stack is put right once this is gone.
        finished_ = true;
        if (host_)
            QMetaObject::invokeMethod(
                host_, [host = host_.data()] { PopupStack::updateInput(host); }, Qt::QueuedConnection);
        deliver();
    }
}

BlurredPopup* BlurredPopup::containing(const QWidget* widget) {
    for (QWidget* w = const_cast<QWidget*>(widget); w; w = w->parentWidget())
        if (auto* popup = qobject_cast<BlurredPopup*>(w)) return popup;
    return nullptr;
}

void BlurredPopup::finish(Result result) { close(std::move(result), false); }

void BlurredPopup::close(Result result, bool settleLater) {
    if (finished_) return;
    finished_ = true;
    result_ = std::move(result);
    hide();
    // Leaves the stack now, so the layer beneath takes input again at once.
    if (manager_) {
        manager_->unregisterCallback(callbackId_);
        manager_->pop(id_);
        manager_ = nullptr;
    }
    auto settle = [host = host_, focus = focusBefore_] {
        if (host) PopupStack::updateInput(host);
        if (focus && focus->isEnabled() && focus->isVisible()) focus->setFocus(Qt::PopupFocusReason);
    };
    // An opener can go while its whole window is being torn down: the window's widgets are
    // then put right on a later turn, if they are still there.
    if (!settleLater)
        settle();
    else if (host_)
        QMetaObject::invokeMethod(host_, settle, Qt::QueuedConnection);
    deliver();
    // On a later turn, wherever this was called from (a handler of its own, or no loop).
    QMetaObject::invokeMethod(
        this, [this] { delete this; }, Qt::QueuedConnection);
}

void BlurredPopup::onFinished(std::function<void(Result)> done) { done_ = std::move(done); }

void BlurredPopup::deliver() {
    if (!done_) return;
    // Answered on a later turn: the awaiting side never runs inside this layer's closing.
    QMetaObject::invokeMethod(
        qApp, [done = std::move(done_), result = result_] { done(result); }, Qt::QueuedConnection);
    done_ = nullptr;
}

void BlurredPopup::rebuild() {
    ++rebuilds_;
    const double blur = manager_ ? manager_->getBlurIntensity() : 0.0;
    const double opacity = manager_ ? manager_->getOverlayOpacity() : 0.0;
    if (blur != blur_ || blurred_.isNull()) blurred_ = blurredPopupBackdrop(backdrop_, blur);
    blur_ = blur;
    opacity_ = opacity;
    // The blurred picture covers the whole layer: what lies beneath is not painted again.
    setAttribute(Qt::WA_OpaquePaintEvent, blur_ > 0 && !blurred_.isNull());
    update();
}

void BlurredPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (blur_ <= 0) return;
    if (!blurred_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), blurred_);
    }
    QColor shade = KitColors::kShadow;
    shade.setAlphaF(static_cast<float>(opacity_));
    painter.fillRect(rect(), shade);
}

void BlurredPopup::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && closableByEscape_) {
        finish();
        return;
    }
    // Keys stay in the layer.
    event->accept();
}

bool BlurredPopup::eventFilter(QObject* watched, QEvent* event) {
    // The layer covers its host whatever the window's size.
    if (watched == host_ && event->type() == QEvent::Resize) setGeometry(host_->rect());
    return QWidget::eventFilter(watched, event);
}

QWidget* PopupStack::hostFor(const QWidget* widget) {
    const QString name = QString::fromUtf16(kOverlayHostName);
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->objectName() == name) return const_cast<QWidget*>(w);
        for (QObject* child : w->children())
            if (child->isWidgetType() && child->objectName() == name) return static_cast<QWidget*>(child);
    }
    return nullptr;
}

void PopupStack::updateInput(QWidget* host) {
    QWidget* window = host->parentWidget();
    std::vector<BlurredPopup*> layers;
    for (QObject* child : host->children())
        if (auto* layer = qobject_cast<BlurredPopup*>(child); layer && !layer->finished()) layers.push_back(layer);
    std::vector<QWidget*> beneath;
    if (window) {
        for (QObject* child : window->children()) {
            if (child == host) break;  // children are in stacking order: what follows is above
            if (child->isWidgetType()) beneath.push_back(static_cast<QWidget*>(child));
        }
    }
    if (layers.empty()) {
        for (QWidget* w : beneath) turnOnAfterPopup(w);
        host->hide();
        return;
    }
    host->show();
    for (QWidget* w : beneath) turnOffForPopup(w);
    for (std::size_t i = 0; i + 1 < layers.size(); ++i) turnOffForPopup(layers[i]);
    turnOnAfterPopup(layers.back());
}

QCoro::Task<BlurredPopup::Result> PopupStack::showInPopup(QWidget* opener, QWidget* content) {
    QWidget* host = hostFor(opener);
    if (!host) {
        delete content;
        co_return std::nullopt;
    }
    auto* layer = new BlurredPopup(host, content, opener);
    auto waiting = platform::awaitCallback<BlurredPopup::Result>(
        [layer](std::function<void(BlurredPopup::Result)> done) { layer->onFinished(std::move(done)); });
    co_return co_await waiting;
}

QCoro::Task<BlurredPopup::Result> PopupStack::showInModalBottomSheet(QWidget* opener, QWidget* content) {
    auto task = showInPopup(opener, new PopupSheetPanel(content));
    co_return co_await std::move(task);
}
