/*
 * Builds a gallery page for the wrappers that add behaviour or a frame around other widgets: the
 * ink well, the dialog and the gradient page. The ink well appears idle, pressed and focused,
 * where the pressed look comes from a synthetic mouse event. The dialog is embedded in the page
 * over a dimmed backdrop, and the gradient page is drawn with and without its header.
 */
#include "app/widget/theme/kit_colors.h"
#include "app/widget/ui_extension.h"
#include "app/widget/wrappers/ink_well.h"
#include "app/widget/wrappers/kit_dialog.h"
#include "tests/gallery/gallery_registry.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QWidget* wrappersGalleryCard(const QString& text) {
    auto* card = new QLabel(text);
    card->setFixedSize(140, 40);
    card->setAlignment(Qt::AlignCenter);
    return card;
}

// Sends a press with no matching release, so the ink well stays in its pressed state.
QWidget* wrappersGalleryPressed() {
    QWidget* card = UIExtension::wrapInkWell(wrappersGalleryCard(u"Pressed"_s), [] {}, {.borderRadius = 8});
    // The point (5, 5) lies inside the 140 by 40 card.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    // sendEvent delivers the event before it returns, so an event on the stack is fine here;
    // postEvent would need one on the heap.
    QCoreApplication::sendEvent(card, &press);
    return card;
}

QWidget* wrappersGalleryDialog() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(new QLabel(u"Remove this device?"_s));
    column->addWidget(new QPushButton(u"Remove"_s));
    auto* dialog = new KitDialog(content, nullptr, QMargins(16, 16, 16, 16));
    // Drawn in the page rather than as its own window.
    dialog->setWindowFlags(Qt::Widget);
    dialog->setFixedSize(260, 110);
    // A dimmed backdrop, as behind a real dialog, so the white surface shows.
    auto* backdrop = new QWidget;
    backdrop->setAutoFillBackground(true);
    QPalette dim = backdrop->palette();
    dim.setColor(QPalette::Window, KitColors::kTextSecondary);
    backdrop->setPalette(dim);
    auto* around = new QVBoxLayout(backdrop);
    around->setContentsMargins(12, 12, 12, 12);
    // Adding the dialog to the layout makes it a child of the backdrop, which then owns it, and
    // the 12 pixel margin leaves a dimmed border visible around it.
    around->addWidget(dialog);
    return backdrop;
}

QWidget* wrappersGalleryGradient(bool showHeader) {
    auto* content = new QLabel(u"Sign in"_s);
    content->setAlignment(Qt::AlignCenter);
    // The back handler and the right-hand widget are passed in both variants, so showHeader is the
    // only difference between the two pictures.
    QWidget* page = UIExtension::wrapGradientNew(
        content, {.onBackPressed = [] {}, .rightWidget = new QLabel(u"Help"_s), .showHeader = showHeader});
    page->setFixedSize(240, 160);
    return page;
}

QWidget* buildWrappersGalleryPage() {
    QWidget* focused = UIExtension::wrapInkWell(wrappersGalleryCard(u"Focused"_s), [] {}, {.borderRadius = 8});
    gallery::showFocused(focused);
    return gallery::page(
        {gallery::section(u"Ink well"_s, {{u"idle"_s, UIExtension::wrapInkWell(wrappersGalleryCard(u"Idle"_s), [] {})},
                                          {u"pressed"_s, wrappersGalleryPressed()},
                                          {u"focused"_s, focused}}),
         gallery::section(u"Dialog"_s, {{u"padding 16"_s, wrappersGalleryDialog()}}),
         gallery::section(u"Gradient page"_s, {{u"plain"_s, wrappersGalleryGradient(false)},
                                               {u"header"_s, wrappersGalleryGradient(true)}})});
}
}  // namespace

KESTROVA_GALLERY_PAGE(wrappers, buildWrappersGalleryPage)
