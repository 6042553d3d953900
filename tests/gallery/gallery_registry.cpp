/*
 * Keeps the list of gallery pages and supplies the building blocks their builders use.
 * Registration objects add a name and a builder before main starts; pages() later hands out a
 * sorted copy to the program that draws them. Builders pass widgets to section() and the results
 * to page(), and with each step the new parent takes ownership. The remaining helpers frame
 * content, mark the focus or let pending events run.
 */
#include "tests/gallery/gallery_registry.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A static inside the function is created on first use. Registrations in other source files run
// during static initialisation in no fixed order, so a plain global might not exist yet.
std::vector<gallery::Page>& registeredPages() {
    static std::vector<gallery::Page> pages;
    return pages;
}
}  // namespace

// Sorts a copy because the order of registration depends on how the program was linked.
std::vector<gallery::Page> gallery::pages() {
    std::vector<Page> sorted = registeredPages();
    std::sort(sorted.begin(), sorted.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
    return sorted;
}

// Stores the builder without calling it: no QApplication exists yet, and widgets need one.
gallery::Registration::Registration(const char* name, std::function<QWidget*()> build) {
    registeredPages().push_back({QString::fromUtf8(name), std::move(build)});
}

QWidget* gallery::section(const QString& title, const std::vector<std::pair<QString, QWidget*>>& states) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 8);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title);
        heading->setFont(KitFonts::bold(16));
        layout->addWidget(heading);
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    int column = 0;
    // Each state fills one column, caption in row 0 and widget in row 1, from left to right in the
    // order given.
    for (const auto& [state, widget] : states) {
        auto* caption = new QLabel(state);
        caption->setFont(KitFonts::regular(11));
        QPalette colours = caption->palette();
        colours.setColor(QPalette::WindowText, KitColors::kTextSecondary);
        caption->setPalette(colours);
        grid->addWidget(caption, 0, column);
        // The alignment keeps the widget at its preferred size; without it the widget would be
        // stretched to fill the cell.
        grid->addWidget(widget, 1, column, Qt::AlignLeft | Qt::AlignTop);
        ++column;
    }
    // After the loop, column is the index just past the last one, so with four states column 4 is
    // empty and takes the spare width.
    grid->setColumnStretch(column, 1);
    // Gives the grid's widgets their parent, box, which deletes them from then on.
    layout->addLayout(grid);
    return box;
}

QWidget* gallery::page(const std::vector<QWidget*>& sections) {
    auto* root = new QWidget;
    root->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    for (QWidget* s : sections) layout->addWidget(s);
    layout->addStretch(1);
    return root;
}

// Leaves just a mark, since the page is not shown yet while it is being built. The property name
// must match the one the gallery program looks for.
void gallery::showFocused(QWidget* widget) { widget->setProperty("galleryFocus", true); }

QWidget* gallery::surfaceFrame(QWidget* content, QSize size, int sideMargin) {
    auto* frame = new QWidget;
    // Without this a plain child widget would not paint the palette colour set below.
    frame->setAutoFillBackground(true);
    QPalette colours = frame->palette();
    colours.setColor(QPalette::Window, KitColors::kSurface);
    frame->setPalette(colours);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(sideMargin, 0, sideMargin, 0);
    column->addWidget(content);
    frame->setFixedSize(size);
    return frame;
}

// Tests the condition after a turn of events, so at least one turn runs. Reaching the limit is not
// reported; the caller gets the page as it stands.
void gallery::settle(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done || done()) break;
        // Rests between turns so that waiting does not keep a processor busy.
        QThread::msleep(5);
    } while (waited.elapsed() < 3000);
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
}
