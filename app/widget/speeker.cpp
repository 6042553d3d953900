/*
 * Draws a round icon button and has a speech engine say its text when clicked. Mouse, Space and
 * Return all end in the clicked signal, which is wired to speak. The engine is created there on
 * demand and reused, and both a missing engine and a failed utterance lead to the same error
 * toast.
 */
#include "app/widget/speeker.h"

#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_style.h"

#include <QKeyEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kSpeekerVolumeGlyph = 0xe050;  // volume_up
}  // namespace

Speeker::Speeker(Dependencies dependencies, QString text, QWidget* parent)
    : QAbstractButton(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_speeker"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedSize(kSide, kSide);
    setSpokenText(text);
    connect(this, &QAbstractButton::clicked, this, &Speeker::speak);
}

Speeker::~Speeker() {
    // Speech in progress ends with the screen that shows the button.
    if (engine_) engine_->stop();
}

void Speeker::setSpokenText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    setToolTip(text);
}

void Speeker::speak() {
    // A factory that returns null leaves the engine unset, so the next tap asks it again.
    if (!engine_ && dependencies_.createEngine) engine_ = dependencies_.createEngine();
    if (!engine_) {
        showUnavailable();
        return;
    }
    // The outcome is handled in the callback; a failed utterance keeps the engine for the next
    // tap.
    guarded(this, engine_->say(text_), [this](const platform::Expected<void>& outcome) {
        if (!outcome) showUnavailable();
    });
}

void Speeker::showUnavailable() {
    if (dependencies_.showToast)
        dependencies_.showToast(locText(u"global"_s, u"error_read_aloud_unavailable"_s), ToastType::ERROR);
}

void Speeker::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is left out so that a held key speaks once. Going through click() keeps the
    // keyboard on the same path as the mouse.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Speeker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel outline inside the widget: on a side of 32 the path
    // runs from 0.5 to 31.5 and the pen covers 0 to 32.
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(KitColors::kBorder, 1));
    painter.setBrush(KitColors::kSurface);
    painter.drawEllipse(disc);
    // The tint lies over the disc but under the icon, and is stronger while pressed than while
    // hovered.
    if (isDown() || underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kText, isDown() ? 0.12 : 0.05));
        painter.drawEllipse(disc);
    }
    painter.setFont(MaterialIcons::font(kIconSize));
    painter.setPen(KitColors::kText);
    painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(kSpeekerVolumeGlyph));
    if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), width() / 2.0);
}
