/*
 * Shows a QR code inside a frame that shrinks with the seconds left, or a spinner while there is
 * no code, or a failure page with a retry button. One subscription replaces the code and its
 * modules, the other the seconds, and both end in showState(), which picks the page, places the
 * badge and asks for a repaint. paintEvent() draws modules, frame and badge background on the
 * widget itself, beneath the code page. The pages have to exist before the constructor subscribes,
 * since a source may call back at once.
 */
#include "app/widget/prod/qr_code_pairing_widget.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <qrencode.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor kQrOrange = KitColors::kOrange;
const QColor kQrRed = KitColors::kRed;

void qrTextColour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The used-up share of one quarter of the time, from 0 to 1. With 0.4 elapsed, quarter 0 gives
// 1.6, clamped to 1; quarter 1 gives 0.15 / 0.25 = 0.6; the later ones are negative and clamp to
// 0.
double quarterEaten(double elapsed, int quarter) { return std::clamp((elapsed - 0.25 * quarter) / 0.25, 0.0, 1.0); }

}  // namespace

std::vector<QLineF> RectangularProgressPainter::segments(qreal w, qreal h) const {
    if (progress <= 0) return {};
    // Half the pen's width, so that the stroke lies wholly inside the box.
    const qreal inset = strokeWidth / 2;
    // One length serves all four sides, so the box has to be square, as the one from paintEvent()
    // is.
    const qreal side = w - strokeWidth;
    const double elapsed = 1 - progress;
    const double r1 = quarterEaten(elapsed, 0);
    const double r2 = quarterEaten(elapsed, 1);
    const double r3 = quarterEaten(elapsed, 2);
    const double r4 = quarterEaten(elapsed, 3);
    std::vector<QLineF> lines;
    // A side that is used up has no length, but the round cap would still leave a dot, so it is
    // dropped.
    const auto add = [&](QLineF line) {
        if (line.length() > 0) lines.push_back(line);
    };
    // Each side keeps its first point and shortens towards it. In a 144 pixel box with a stroke of
    // 4, inset is 2 and side 140: at progress 0.6 the right side is gone and the top runs from x =
    // 2 to 2 + 0.4 * 140 = 58.
    add(QLineF(w - inset, inset, w - inset, inset + (1 - r1) * side));
    add(QLineF(inset, inset, inset + (1 - r2) * side, inset));
    add(QLineF(inset, h - inset, inset, h - inset - (1 - r3) * side));
    add(QLineF(w - inset, h - inset, w - inset - (1 - r4) * side, h - inset));
    return lines;
}

void RectangularProgressPainter::paint(QPainter& painter, const QSizeF& size) const {
    const std::vector<QLineF> lines = segments(size.width(), size.height());
    if (lines.empty()) return;
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    for (const QLineF& line : lines) painter.drawLine(line);
}

QrCodePairingWidget::QrCodePairingWidget(Dependencies dependencies, qreal size, QColor color, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), size_(size), color_(std::move(color)) {
    setObjectName(u"tid_qr_code_pairing"_s);
    setFixedWidth(int(size_));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    spinnerPage_ = new QWidget(this);
    spinnerPage_->setFixedSize(int(size_), int(size_));
    auto* spinnerLayout = new QVBoxLayout(spinnerPage_);
    spinnerLayout->addWidget(WaitingScreen::makeSpinner(color_, spinnerPage_), 0, Qt::AlignCenter);
    stack_->addWidget(spinnerPage_);

    // The code itself is painted; the page only holds the countdown badge.
    codePage_ = new QWidget(this);
    codePage_->setObjectName(u"tid_qr_code"_s);
    codePage_->setFixedSize(int(size_), int(size_));
    codePage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_ = new QLabel(codePage_);
    badge_->setObjectName(u"tid_qr_countdown"_s);
    badge_->setFont(KitFonts::bold(12));
    badge_->setAlignment(Qt::AlignCenter);
    qrTextColour(badge_, KitColors::kOnColour);
    badge_->hide();
    stack_->addWidget(codePage_);

    failedPage_ = new QWidget(this);
    failedPage_->setFixedHeight(int(size_));
    auto* failed = new QVBoxLayout(failedPage_);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(8);
    failed->addStretch(1);
    auto* icon = new QLabel(MaterialIcons::glyph(0xe001), failedPage_);  // error_outline
    icon->setFont(MaterialIcons::font(int(size_ * 0.3)));
    qrTextColour(icon, KitColors::kRed);
    failed->addWidget(icon, 0, Qt::AlignHCenter);
    auto* message = new QLabel(locText(u"page_login"_s, u"account_creation_failed_message"_s), failedPage_);
    message->setObjectName(u"tid_qr_failed_message"_s);
    message->setFont(KitFonts::regular(12));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    qrTextColour(message, KitColors::kText);
    failed->addWidget(message);
    auto* retry = new ProgressButton({.testId = u"page_qr_code::retry_btn"_s,
                                      .onPressed =
                                          [this] {
                                              // Only passes the request on; the page changes when
                                              // the code source reports a new state.
                                              if (dependencies_.retry) dependencies_.retry();
                                          },
                                      .style = ButtonStyles::TERTIARY(),
                                      .text = locText(u"page_qr_code"_s, u"retry_btn"_s),
                                      .height = 36,
                                      .width = 120},
                                     failedPage_);
    failed->addWidget(retry, 0, Qt::AlignHCenter);
    failed->addStretch(1);
    stack_->addWidget(failedPage_);

    setAccessibleName(locText(u"page_login"_s, u"scan_with_camera"_s));
    if (dependencies_.secondsLeft)
        subscriptions_.add(dependencies_.secondsLeft([this](const std::optional<int>& seconds) {
            // An empty value keeps the last number, which starts at kCodeSeconds.
            if (!seconds) return;
            secondsLeft_ = *seconds;
            showState();
        }));
    if (dependencies_.code)
        subscriptions_.add(dependencies_.code([this](const std::optional<QrPairingCode>& code) {
            code_ = code;
            // Encoded once per code rather than on each repaint; a failed or absent code clears
            // the old pattern.
            modules_ = code_ && !code_->failed ? encode(code_->qrData) : std::vector<std::vector<bool>>{};
            setAccessibleDescription(code_ && !code_->failed ? code_->qrData : QString());
            showState();
        }));
    // Sets the first page even if a source is not set or has not reported yet.
    showState();
}

// Both callbacks capture this, so they are dropped before the pages and members go.
QrCodePairingWidget::~QrCodePairingWidget() { subscriptions_.clear(); }

QColor QrCodePairingWidget::progressColor(double progress) {
    // The bounds are exclusive: of 60 seconds, 31 still gives the first colour, 30 down to 16 give
    // orange, and 15 or fewer give red.
    if (progress > 0.5) return KitColors::kOnColour;
    if (progress > 0.25) return kQrOrange;
    return kQrRed;
}

RectangularProgressPainter QrCodePairingWidget::framePainter() const {
    // The cast comes before the division, as whole numbers would give 0 for anything below 60.
    // With 45 seconds left the progress is 0.75.
    const double progress = double(secondsLeft_) / kCodeSeconds;
    QColor color = progressColor(progress);
    color.setAlphaF(0.3f);
    return {.progress = progress, .color = color, .strokeWidth = kStrokeWidth};
}

std::vector<std::vector<bool>> QrCodePairingWidget::encode(const QString& text) {
    if (text.isEmpty()) return {};
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits, and 8-bit mode takes the
    // UTF-8 bytes as they are. The final 1 keeps upper and lower case apart.
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) return {};
    std::vector<std::vector<bool>> modules(size_t(code->width), std::vector<bool>(size_t(code->width)));
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) modules[size_t(y)][size_t(x)] = code->data[y * code->width + x] & 1;
    // The library allocated the result, so its own function releases it, once the modules are
    // copied.
    QRcode_free(code);
    return modules;
}

void QrCodePairingWidget::showState() {
    // The empty case is tested first, because failed can only be read from an existing code.
    QWidget* page = !code_ ? spinnerPage_ : code_->failed ? failedPage_ : codePage_;
    stack_->setCurrentWidget(page);
    const bool badge = page == codePage_ && secondsLeft_ <= kBadgeFromSeconds;
    if (badge) {
        badge_->setText(QString::number(secondsLeft_));
        badge_->adjustSize();
        // The extra 12 and 4 pixels become the margins of the pill around the number. The move
        // follows the resize because the corner position depends on the final size.
        badge_->resize(badge_->width() + 12, badge_->height() + 4);
        badge_->move(codePage_->width() - 4 - badge_->width(), codePage_->height() - 4 - badge_->height());
    }
    badge_->setVisible(badge);
    update();
}

void QrCodePairingWidget::paintEvent(QPaintEvent*) {
    if (!code_ || code_->failed) return;
    QPainter painter(this);
    const QSizeF box(size_, size_);
    if (!modules_.empty()) {
        // The code stays clear of the frame: at the default size it gets 144 - 8 = 136 pixels and
        // starts at 4. With 25 modules to a row, each is 5.44 pixels wide.
        const qreal qrSide = size_ - 2 * kStrokeWidth;
        const qreal module = qrSide / qreal(modules_.size());
        const qreal origin = (size_ - qrSide) / 2;
        QPainterPath path;
        for (size_t y = 0; y < modules_.size(); ++y)
            for (size_t x = 0; x < modules_[y].size(); ++x)
                if (modules_[y][x])
                    path.addRect(origin + qreal(x) * module, origin + qreal(y) * module, module, module);
        // Filled before antialiasing is switched on, so modules at fractional positions keep hard
        // edges.
        painter.fillPath(path, color_);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    framePainter().paint(painter, box);
    // The badge's pill behind its number, in the frame's colour.
    if (badge_->isVisible()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(framePainter().color);
        painter.drawRoundedRect(QRectF(badge_->geometry()), 12, 12);
    }
}
