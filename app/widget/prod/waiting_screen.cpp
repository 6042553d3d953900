/*
 * Builds a centred spinner with a hidden block of text lines and a sign-out button beneath it. The
 * constructor fixes the background, the colours and the lines from the options it keeps.
 * Afterwards an event filter on the spinner feeds mouse releases to a tap counter, and that
 * counter alone decides whether the block shows. Solid white is painted by the widget itself,
 * while the gradient comes from a wrapper around the content.
 */
#include "app/widget/prod/waiting_screen.h"

#include "app/widget/buttons/progress_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/ui_extension.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

void waitingTextColour(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

QLabel* WaitingScreen::makeSpinner(const QColor& color, QWidget* parent) {
    auto* spinner = new QLabel(MaterialIcons::glyph(0xe863), parent);  // autorenew
    spinner->setFont(MaterialIcons::font(50));
    spinner->setFixedSize(50, 50);
    spinner->setAlignment(Qt::AlignCenter);
    QPalette palette = spinner->palette();
    palette.setColor(QPalette::WindowText, color);
    spinner->setPalette(palette);
    spinner->setAccessibleName(u"Loading"_s);
    return spinner;
}

WaitingScreen::WaitingScreen(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"tid_waiting_screen"_s);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // This stretch and its twin at the end share the spare height, so the column stays centred.
    // The hidden block takes no room until it is shown.
    column->addStretch(1);
    const bool onGradient = options_.background == DesktopBackgroundType::GRADIENT;
    spinner_ = makeSpinner(onGradient ? KitColors::kOnColour : kSpinnerBlue, content);
    spinner_->setObjectName(u"tid_waiting_spinner"_s);
    spinner_->installEventFilter(this);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);

    diagnostics_ = new QWidget(content);
    diagnostics_->setObjectName(u"tid_waiting_diagnostics"_s);
    auto* lines = new QVBoxLayout(diagnostics_);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(14);
    // The labels are made once from the options, so they do not follow values that arrive after
    // construction.
    for (const QString& line : diagnosticLines()) {
        auto* label = new QLabel(line, diagnostics_);
        label->setFont(mono);
        label->setAlignment(Qt::AlignCenter);
        if (onGradient) waitingTextColour(label, KitColors::kOnColour);
        lines->addWidget(label);
    }
    auto* relogin = new ProgressButton({.testId = u"itd_relogin"_s,
                                        .onPressed =
                                            [this] {
                                                // Without a callback the press does nothing; calling
                                                // an empty std::function would throw.
                                                if (options_.signOut) options_.signOut();
                                            },
                                        .style = ButtonStyles::PRIMARY_WHITE(),
                                        .text = u"Re-Login"_s,
                                        .width = 120},
                                       diagnostics_);
    lines->addWidget(relogin, 0, Qt::AlignHCenter);
    diagnostics_->hide();
    column->addWidget(diagnostics_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(onGradient ? UIExtension::wrapGradientNew(content) : content);
}

void WaitingScreen::tapSpinner() {
    ++taps_;
    diagnostics_->setVisible(diagnosticsShown());
}

// The comparison is strict: with a limit of 5, taps 1 to 5 leave the block hidden and the sixth
// shows it. The count never goes down, so the block then stays shown.
bool WaitingScreen::diagnosticsShown() const { return taps_ > kTapsBeforeDiagnostics; }

QStringList WaitingScreen::diagnosticLines() const {
    QStringList lines{u"Class: "_s + options_.waitingClass};
    // A missing value is named by the type of the null it is.
    for (const std::optional<QString>& value : options_.awaited)
        lines.append(value ? *value + u": OK"_s : u"Null: null"_s);
    return lines;
}

bool WaitingScreen::eventFilter(QObject* watched, QEvent* event) {
    // Releases are counted because Qt delivers the second press of a quick pair as a double-click
    // event, while both releases still arrive as such. The event is not consumed.
    if (watched == spinner_ && event->type() == QEvent::MouseButtonRelease) tapSpinner();
    return QWidget::eventFilter(watched, event);
}

void WaitingScreen::paintEvent(QPaintEvent*) {
    // With the transparent background nothing is filled, so whatever lies behind the widget stays
    // visible.
    if (options_.background != DesktopBackgroundType::SOLID_WHITE) return;
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::kSurface);
}
