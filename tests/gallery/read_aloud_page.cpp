/*
 * Shows the read-aloud button idle, focused and beside a label. The buttons get an empty first
 * argument in place of an engine.
 */
#include "app/widget/speeker.h"
#include "tests/gallery/gallery_registry.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// The gallery never speaks: its buttons have no engine.
Speeker* readAloudGalleryButton(const QString& text) { return new Speeker({}, text); }

QWidget* readAloudGalleryRow(const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    // Without the layout's default margins the row lines up with the bare buttons in the section.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(readAloudGalleryButton(text));
    layout->addWidget(new QLabel(text));
    return row;
}

QWidget* buildReadAloudGalleryPage() {
    // Kept in a variable so that the focused look is applied to this button alone, before the page
    // takes it.
    Speeker* focused = readAloudGalleryButton(u"Feed the cat"_s);
    gallery::showFocused(focused);
    return gallery::page(
        {gallery::section(u"Read aloud"_s, {{u"idle"_s, readAloudGalleryButton(u"Feed the cat"_s)},
                                            {u"focused"_s, focused},
                                            {u"beside a name"_s, readAloudGalleryRow(u"Walk the dog"_s)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(read_aloud, buildReadAloudGalleryPage)
