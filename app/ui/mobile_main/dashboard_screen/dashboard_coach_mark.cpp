/*
 * Lays a two-step tour over a host widget: a dark backdrop with a hole around the current target,
 * and a panel with text and a button. show() creates the overlay, relayout() finds the target and
 * places the panel, and paintEvent() draws the backdrop, glow and card from the same hole. The
 * button is held back by a delay at each step; advance() then moves to step two or starts the
 * fade-out that ends in finish(). Meanwhile event filters keep the overlay the host's size and the
 * keyboard focus inside it.
 */
#include "app/ui/mobile_main/dashboard_screen/dashboard_coach_mark.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"dashboard_coach_mark"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kCoachMarkSparkle = 0xe65f;  // auto_awesome

QRectF coachMarkLerp(const QRectF& a, const QRectF& b, qreal t) {
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
                  a.height() + (b.height() - a.height()) * t);
}

// Returns a stopped animation from 0 to 1 that reports each value to onValue; the caller starts
// it. The parent owns the animation and is also the connection's context, so no value is delivered
// once the parent is gone.
QVariantAnimation* coachMarkAnimation(QObject* parent, int ms, std::function<void(qreal)> onValue) {
    auto* animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(ms);
    QObject::connect(animation, &QVariantAnimation::valueChanged, parent,
                     [onValue = std::move(onValue)](const QVariant& v) { onValue(v.toReal()); });
    return animation;
}

}  // namespace

DashboardCoachMark* DashboardCoachMark::show(QWidget* from, Dependencies dependencies, std::function<void()> done) {
    // Without a starting widget there is no tour, and done is not called.
    if (!from) return nullptr;
    QWidget* host = PopupStack::hostFor(from);
    if (!host) host = from->window();
    auto* tour = new DashboardCoachMark(host, std::move(dependencies), std::move(done));
    if (!host->isVisible()) host->show();
    host->raise();
    tour->setGeometry(host->rect());
    // The static show() of this class hides the inherited one of the same name, so the base class
    // has to be named here.
    tour->QWidget::show();
    tour->raise();
    tour->relayout();
    // The constructor's own attempt to take the focus came to nothing, because keepFocus() does
    // nothing while the tour is not visible. It has to be repeated once the tour is shown.
    tour->keepFocus();
    return tour;
}

DashboardCoachMark::DashboardCoachMark(QWidget* host, Dependencies dependencies, std::function<void()> done)
    : QWidget(host), dependencies_(std::move(dependencies)), done_(std::move(done)), host_(host) {
    setObjectName(u"tid_dashboard_coach_mark"_s);
    setFocusPolicy(Qt::StrongFocus);
    host->installEventFilter(this);
    // Installed on the application as well, so that a focus change to another widget can be
    // noticed; finish() takes this filter off again.
    qApp->installEventFilter(this);

    panel_ = new QWidget(this);
    panel_->setObjectName(u"tid_coach_mark_panel"_s);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* sparkle = new QLabel(QString(QChar(kCoachMarkSparkle)), panel_);
    QFont icons(u"Material Icons"_s);
    icons.setPixelSize(18);
    sparkle->setFont(icons);
    header->addWidget(sparkle);
    label_ = new QLabel(panel_);
    label_->setObjectName(u"tid_coach_mark_label"_s);
    header->addWidget(label_, 1);
    count_ = new QLabel(panel_);
    count_->setObjectName(u"tid_coach_mark_count"_s);
    header->addWidget(count_);
    column->addLayout(header);
    title_ = new QLabel(panel_);
    title_->setObjectName(u"tid_coach_mark_title"_s);
    title_->setWordWrap(true);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    title_->setFont(bold);
    column->addWidget(title_);
    body_ = new QLabel(panel_);
    body_->setObjectName(u"tid_coach_mark_body"_s);
    body_->setWordWrap(true);
    column->addWidget(body_, 1);
    auto* footer = new QHBoxLayout;
    for (QWidget*& dot : dots_) {
        dot = new QWidget(panel_);
        dot->setAutoFillBackground(true);
        footer->addWidget(dot, 0, Qt::AlignVCenter);
    }
    footer->addStretch(1);
    footer_ = footer;
    column->addLayout(footer);
    // Needs panel_ and footer_, which are set above. startButtonDelay() further down in turn needs
    // the button and its opacity effect.
    makeButton();

    fade_ = coachMarkAnimation(this, kFadeMs, [this](qreal v) {
        opacity_ = v;
        update();
    });
    // The animation itself runs evenly and the easing is applied here. A quarter of the way
    // through, InOutCubic gives 4 * 0.25^3 = 0.0625, so the hole has covered about 6% of its path.
    focusAnimation_ = coachMarkAnimation(this, kFocusMs, [this](qreal v) {
        focus_ = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(v);
        relayout();
    });
    pulseAnimation_ = coachMarkAnimation(this, kPulseMs, [this](qreal v) {
        pulse_ = v;
        update();
    });
    pulseAnimation_->setLoopCount(-1);
    // Back and forth: 0 to 1 to 0 over twice the pulse.
    pulseAnimation_->setDuration(2 * kPulseMs);
    pulseAnimation_->setKeyValueAt(0.5, 1.0);
    pulseAnimation_->setEndValue(0.0);
    // Moves the panel alone. Its start and end points are set in relayout(), which also starts it.
    glide_ = new QVariantAnimation(this);
    glide_->setDuration(kFocusMs);
    glide_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(glide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { panel_->move(v.toPointF().toPoint()); });

    buttonTimer_.setSingleShot(true);
    connect(&buttonTimer_, &QTimer::timeout, this, &DashboardCoachMark::onButtonDelay);

    showStep();
    startButtonDelay();
    fade_->start();
    pulseAnimation_->start();
}

// Gives the area to leave clear around target in layer's coordinates, or none when the target is
// missing, hidden, empty or in another window.
std::optional<DashboardCoachMark::Hole> DashboardCoachMark::holeOf(const QWidget* target, const QWidget* layer,
                                                                   qreal margin, bool circle, qreal radius) {
    if (!target || !layer || !target->isVisible() || target->width() <= 0 || target->height() <= 0) return std::nullopt;
    if (target->window() != layer->window()) return std::nullopt;
    // Both positions are taken relative to the shared window and subtracted, as mapTo() needs an
    // ancestor and the target need not be related to the layer.
    const QPoint topLeft = target->mapTo(target->window(), QPoint(0, 0)) - layer->mapTo(layer->window(), QPoint(0, 0));
    const QRectF box = QRectF(QPointF(topLeft), QSizeF(target->size())).adjusted(-margin, -margin, margin, margin);
    // A circle ignores the radius passed in and uses half the shorter side: a 40 by 40 button with
    // a margin of 8 gives a 56 by 56 box and a radius of 28.
    return Hole{box, circle ? std::min(box.width(), box.height()) / 2 : radius};
}

DashboardCoachMark::Placement DashboardCoachMark::place(QSizeF size, qreal top, qreal bottom, const Hole& hole,
                                                        int step, qreal panelHeight) {
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal width = w > 600 ? 380 : w - 40;
    // Centres the panel on the hole but keeps 20 pixels free at the sides. With a width of 800 and
    // a hole centred at 100, 100 - 190 = -90 becomes 20. The inner max keeps the upper bound from
    // falling below 20, which std::clamp does not allow.
    const qreal left = std::clamp(hole.rect.center().x() - width / 2, 20.0, std::max(20.0, w - width - 20));
    const qreal spaceBelow = h - bottom - 16 - (hole.rect.bottom() + 16);
    Placement placement;
    // Only the first step may go below its target. With a height of 800, no bottom inset and a
    // hole ending at 300, 800 - 16 - 316 = 468 pixels remain, so a panel of 220 fits and starts at
    // 316. The second step goes above in any case.
    placement.above = step != 0 || spaceBelow <= panelHeight;
    qreal y = 0;
    if (!placement.above) {
        y = hole.rect.bottom() + 16;
        placement.maxHeight = spaceBelow;
    } else {
        placement.maxHeight = hole.rect.top() - 18 - top - 12;
        // Above the hole, a gap of 18 separates them: a hole starting at 700 and a panel of 220
        // give 700 - 220 - 18 = 462. The clamp keeps 12 pixels from the top and, where the height
        // allows, from the bottom.
        y = std::clamp(hole.rect.top() - panelHeight - 18, top + 12, std::max(top + 12, h - bottom - panelHeight - 12));
    }
    placement.maxHeight = std::max(placement.maxHeight, 120.0);
    placement.panel = QRectF(left, y, width, std::min(panelHeight, placement.maxHeight));
    return placement;
}

std::optional<DashboardCoachMark::Hole> DashboardCoachMark::targetHole() const {
    std::optional<Hole> hole;
    if (step_ == 0)
        hole = holeOf(dependencies_.learningCard ? dependencies_.learningCard() : nullptr, this, 4, false, 20);
    else
        hole = holeOf(dependencies_.helpButton ? dependencies_.helpButton() : nullptr, this, 8, true);
    // A target that is not laid out keeps the hole last shown.
    return hole ? hole : lastHole_;
}

std::optional<DashboardCoachMark::Hole> DashboardCoachMark::currentHole() const {
    const std::optional<Hole> hole = targetHole();
    // While the highlight travels, position, size and radius are blended by focus_ between the
    // hole saved in advance() and the present target. The target is looked up on each call, so the
    // movement still ends in the right place if it shifts meanwhile.
    if (hole && previousHole_ && focus_ < 1)
        return Hole{coachMarkLerp(previousHole_->rect, hole->rect, focus_),
                    previousHole_->radius + (hole->radius - previousHole_->radius) * focus_};
    return hole;
}

void DashboardCoachMark::makeButton() {
    // A button's label is fixed when it is made: each step has its own.
    delete button_;
    button_ = new ProgressButton({.testId = u"tid_coach_mark_next"_s,
                                  .onPressed = [this] { advance(); },
                                  .style = ButtonStyles::PRIMARY(),
                                  .text = step_ == 0 ? loc(u"button_next"_s) : loc(u"button_got_it"_s),
                                  .height = 40,
                                  .width = 120},
                                 panel_);
    buttonOpacity_ = new QGraphicsOpacityEffect(button_);
    button_->setGraphicsEffect(buttonOpacity_);
    footer_->addWidget(button_);
    // Made after the panel was shown, it would stay hidden and out of the panel's height.
    button_->show();
}

// Hides and disables the current button and sets the time at which it may appear. It runs after
// makeButton() at each step, as it acts on the new button and its effect.
void DashboardCoachMark::startButtonDelay() {
    buttonShown_ = false;
    buttonOpacity_->setOpacity(0);
    button_->setEnabled(false);
    buttonTimer_.stop();
    buttonDueMs_ = (dependencies_.monotonicMs ? dependencies_.monotonicMs() : 0) + kButtonDelayMs;
    buttonTimer_.start(kButtonDelayMs);
    keepFocus();
}

void DashboardCoachMark::onButtonDelay() {
    if (buttonShown_ || finishing_) return;
    const qint64 now = dependencies_.monotonicMs ? dependencies_.monotonicMs() : buttonDueMs_;
    // The timer alone does not decide, since Qt's default timers may fire slightly early. Due at
    // 5000 and called at 4990, it waits another 10 ms. Without a clock the due time itself is used
    // as now, so the first call passes.
    if (now < buttonDueMs_) {
        buttonTimer_.start(int(buttonDueMs_ - now));
        return;
    }
    buttonShown_ = true;
    button_->setEnabled(true);
    auto* fadeIn = new QVariantAnimation(this);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->setDuration(350);
    connect(fadeIn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { buttonOpacity_->setOpacity(v.toReal()); });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    keepFocus();
}

void DashboardCoachMark::advance() {
    if (!buttonShown_ || finishing_) return;
    if (step_ == 0) {
        // Taken before step_ changes, because currentHole() looks up the target of the current
        // step. Afterwards the movement would start from the new target instead of from what is on
        // screen.
        previousHole_ = currentHole();
        glideNext_ = true;
        step_ = 1;
        focus_ = 0;
        // The pressed button goes once its press is over.
        button_->hide();
        button_->deleteLater();
        // Cleared so that makeButton() does not delete the old button at once: this code is still
        // running inside that button's press handler.
        button_ = nullptr;
        makeButton();
        showStep();
        focusAnimation_->start();
        startButtonDelay();
        relayout();
        return;
    }
    // From here on further presses, the button's delay, settle() and the focus handling all do
    // nothing, so the fade-out is started once and runs through to finish().
    finishing_ = true;
    buttonTimer_.stop();
    button_->setEnabled(false);
    // The fade-out runs its whole length from where the fade-in got to.
    fade_->stop();
    auto* fadeOut = new QVariantAnimation(this);
    fadeOut->setStartValue(opacity_);
    fadeOut->setEndValue(0.0);
    fadeOut->setDuration(kFadeMs);
    connect(fadeOut, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toReal();
        update();
    });
    connect(fadeOut, &QVariantAnimation::finished, this, &DashboardCoachMark::finish);
    fadeOut->start();
}

// Jumps to the end state of the movements under way without waiting for them. The glide is stopped
// before relayout() because a running one would merely get a new end point, whereas a stopped one
// lets the panel be put in place directly.
void DashboardCoachMark::settle() {
    if (finishing_) return;
    fade_->stop();
    opacity_ = 1;
    focusAnimation_->stop();
    focus_ = 1;
    glide_->stop();
    buttonOpacity_->setOpacity(buttonShown_ ? 1 : 0);
    panel_->layout()->activate();
    relayout();
}

void DashboardCoachMark::finish() {
    QWidget* host = host_;
    // The callback is moved out and called last, when the overlay is hidden, detached from the
    // host and no longer filtering events, so whatever it opens next does not meet this tour.
    std::function<void()> done = std::move(done_);
    qApp->removeEventFilter(this);
    hide();
    setParent(nullptr);
    // Deletion is put off because finish() is called from the finished signal of an animation this
    // widget owns; deleting at once would destroy the sender in the middle of its signal.
    deleteLater();
    if (host && host->objectName() == QString::fromUtf16(PopupStack::kOverlayHostName)) PopupStack::updateInput(host);
    if (done) done();
}

void DashboardCoachMark::showStep() {
    // The step counts from 0 but the text keys and the counter from 1: step_ 0 reads
    // "step_1_title" and shows "1 / 2".
    const QString n = QString::number(step_ + 1);
    label_->setText(loc(u"step_"_s + n + u"_label"_s).toUpper());
    count_->setText(n + u" / 2"_s);
    title_->setText(loc(u"step_"_s + n + u"_title"_s));
    body_->setText(loc(u"step_"_s + n + u"_body"_s));
    for (int i = 0; i < 2; ++i) {
        dots_[i]->setFixedSize(i == step_ ? 22 : 6, 6);
        QPalette palette = dots_[i]->palette();
        palette.setColor(QPalette::Window, i == step_ ? KitColors::kFilterBlue : KitColors::kBorder);
        dots_[i]->setPalette(palette);
    }
}

void DashboardCoachMark::relayout() {
    if (!host_) return;
    if (geometry() != host_->rect()) setGeometry(host_->rect());
    const std::optional<Hole> hole = targetHole();
    if (!hole) {
        // Nothing to point at yet: draw nothing and let input through.
        panel_->hide();
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        update();
        return;
    }
    // Remembered so that targetHole() can fall back on it when the target is hidden for a while;
    // the panel then stays where it is instead of vanishing.
    lastHole_ = hole;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // The same width rule as in place(). The two have to agree, as the height measured below for
    // this width is what place() works with.
    panel_->setFixedWidth(int(width() > 600 ? 380 : width() - 40));
    // The step's texts and button were just replaced: measure the panel anew.
    panel_->layout()->invalidate();
    const int natural =
        std::max(panel_->layout()->totalHeightForWidth(panel_->width()), panel_->layout()->totalMinimumSize().height());
    if (natural > 0 && natural != int(panelHeight_)) panelHeight_ = natural;
    const Placement placement = place(size(), 0, 0, *hole, step_, panelHeight_);
    panel_->setMaximumHeight(int(placement.maxHeight));
    panel_->resize(panel_->width(), int(std::min<qreal>(panelHeight_, placement.maxHeight)));
    const QPointF to = placement.panel.topLeft();
    // A step change glides the panel from where it stands, and the flag is cleared so that this
    // happens once. Later calls during the glide, such as those for each frame of the highlight,
    // just correct its end point, and otherwise the panel moves at once. A panel that is still
    // hidden does not glide.
    if (glideNext_ && panel_->isVisible()) {
        glideNext_ = false;
        glide_->stop();
        glide_->setStartValue(QPointF(panel_->pos()));
        glide_->setEndValue(to);
        glide_->start();
    } else if (glide_->state() == QAbstractAnimation::Running) {
        glide_->setEndValue(to);
    } else {
        panel_->move(to.toPoint());
    }
    panel_->show();
    update();
}

void DashboardCoachMark::paintEvent(QPaintEvent*) {
    const std::optional<Hole> hole = currentHole();
    if (!hole) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity_);
    QPainterPath outline;
    outline.addRoundedRect(hole->rect, hole->radius, hole->radius);
    QPainterPath backdrop;
    backdrop.addRect(rect());
    // Subtracting the outline leaves the target unpainted and so visible through the overlay,
    // though the overlay still takes the mouse there.
    painter.fillPath(backdrop.subtracted(outline), KitColors::withAlpha(KitColors::kTourBackdrop, 0.78));
    // The glow: wide soft strokes fading outwards stand in for a blurred one.
    const qreal glow = 0.27 + 0.18 * pulse_;
    // Goes from the widest and faintest stroke to the narrowest: widths 29, 24, 19 and 14 with
    // opacities of glow / 4 up to glow. Where they overlap they add up, so the light is strongest
    // at the hole's edge.
    for (int i = 4; i >= 1; --i) {
        painter.setPen(QPen(KitColors::withAlpha(KitColors::kFilterBlue, glow / i), 9 + 5 * i));
        painter.drawPath(outline);
    }
    painter.setPen(QPen(KitColors::withAlpha(KitColors::kSurface, 0.75 + 0.25 * pulse_), 2));
    painter.drawPath(outline);
    // The panel's white card with its rounded corners.
    if (panel_->isVisible()) {
        QPainterPath card;
        card.addRoundedRect(QRectF(panel_->geometry()), 22, 22);
        painter.fillPath(card, KitColors::kSurface);
    }
}

bool DashboardCoachMark::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) relayout();
    // The application filter sees events of objects of any kind, hence the cast. Focus that lands
    // on a widget of this window outside the tour is fetched back by a queued call, after the
    // present focus change has been dealt with. Other windows keep their focus.
    if (event->type() == QEvent::FocusIn && !finishing_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget != this && widget != button_ && !isAncestorOf(widget) && widget->window() == window())
            QTimer::singleShot(0, this, [this] { keepFocus(); });
    }
    return QWidget::eventFilter(watched, event);
}

void DashboardCoachMark::keepFocus() {
    if (finishing_ || !isVisible()) return;
    // The overlay itself holds the focus while the button is disabled, as a disabled widget cannot
    // take it.
    if (buttonShown_)
        button_->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// Accepting the press stops it from travelling on to the host beneath.
void DashboardCoachMark::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DashboardCoachMark::keyPressEvent(QKeyEvent* event) {
    // Only the button acts; Esc and the rest do nothing.
    event->accept();
}

// Qt calls this for Tab and Shift+Tab before the key reaches keyPressEvent(), and passes it up
// from child widgets too. Returning true reports the key as handled, so the focus does not move on
// to the widgets behind the tour.
bool DashboardCoachMark::focusNextPrevChild(bool) {
    keepFocus();
    return true;
}
