/*
 * Builds a page from an optional header above the content and paints the background behind both.
 * The constructor leaves the logo label empty; resizeEvent() fills it, since the logo's size
 * follows the page's width. The child widgets are made without a parent and get one when their
 * layout takes them in.
 */
#include "app/widget/wrappers/gradient_page.h"

#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kGradientDotsPath = u":/assets/images/web_onboarding/new_bg_dots.png"_s;
const QString kGradientLogoPath = u":/assets/svgs/top_mobile_logo_new.svg"_s;

// A fixed-width slot of the header, empty when there is nothing to put in it.
QWidget* gradientSideBox(QWidget* inside) {
    auto* box = new QWidget;
    // Both boxes keep this width even when empty, so the logo between them stays centred with a
    // widget on one side only.
    box->setFixedWidth(GradientPage::kSideBoxWidth);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    if (inside) layout->addWidget(inside, 0, Qt::AlignCenter);
    return box;
}
}  // namespace

GradientPage::GradientPage(QWidget* content, Options options, QWidget* parent)
    : QWidget(parent), dots_(kGradientDotsPath) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (options.showHeader) {
        header_ = new QWidget;
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(8, 16, 8, 0);
        // Stays null without a back action, which leaves the left box empty. onBackPressed and
        // rightWidget are used only when the header is shown.
        QWidget* back = nullptr;
        if (options.onBackPressed) {
            back = TestableWrapper::wrapTestable(new KsIconButton({.glyph = MaterialIcons::kArrowBack,
                                                                   .onPressed = options.onBackPressed,
                                                                   .tooltip = tr("Back"),
                                                                   .iconSize = 24,
                                                                   .color = KitColors::kOnColour}),
                                                 u"tid_btn_back_click"_s);
        }
        row->addWidget(gradientSideBox(back));
        logo_ = new QLabel;
        logo_->setAlignment(Qt::AlignCenter);
        row->addWidget(logo_, 1, Qt::AlignCenter);
        row->addWidget(gradientSideBox(options.rightWidget));
        layout->addWidget(header_);
    }
    // The stretch gives the content the height that the header leaves.
    layout->addWidget(content, 1);
}

void GradientPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Without a header there is no logo to scale.
    if (!logo_) return;
    const int logoWidth = qRound(width() * kLogoWidthShare);
    const QIcon logo(kGradientLogoPath);
    // Asked only for the proportions. On a page 1000 wide the logo is 536 wide; a natural size of
    // 200 × 50 then gives a height of 50 × 536 / 200 = 134.
    const QSize natural = logo.actualSize(QSize(logoWidth, logoWidth));
    // An empty size, as when the picture cannot be loaded, would make the division below divide by
    // zero.
    if (natural.isEmpty()) return;
    logo_->setPixmap(logo.pixmap(QSize(logoWidth, natural.height() * logoWidth / natural.width())));
}

void GradientPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, KitColors::kStartGradientTop);
    gradient.setColorAt(1, KitColors::kStartGradientBottom);
    painter.fillRect(rect(), gradient);
    // Aligned to the right edge: a picture 300 wide on a page of 1000 starts at x = 700. On a page
    // narrower than the picture x is negative and its left part is cut off.
    if (!dots_.isNull()) painter.drawPixmap(width() - dots_.width(), 0, dots_);
}
