#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// The kit's gallery: one page per widget family, each widget in its states. A family
// adds its page with one line in its own file:
//   KESTROVA_GALLERY_PAGE(buttons, buildButtonsGalleryPage)
// where the function returns the page's widget (the gallery owns it).
namespace gallery {

struct Page {
    QString name;
    std::function<QWidget*()> build;
};

// Every registered page, sorted by name.
std::vector<Page> pages();

struct Registration {
    Registration(const char* name, std::function<QWidget*()> build);
};

// A titled row of widgets in a page: the label names the state shown.
QWidget* section(const QString& title, const std::vector<std::pair<QString, QWidget*>>& states);
// Marks the one widget of a page that is drawn with the keyboard focus.
void showFocused(QWidget* widget);
// The page frame: a white column of sections.
QWidget* page(const std::vector<QWidget*>& sections);
// `content` on the kit's surface colour at a fixed size, as the screen shows it.
QWidget* surfaceFrame(QWidget* content, QSize size, int sideMargin = 0);
// Runs the event loop until `done` holds (or at most 3 s; at once without `done`), then
// a few turns more, so that a page fed by streams is drawn with its data.
void settle(const std::function<bool()>& done = {});

}  // namespace gallery

#define KESTROVA_GALLERY_PAGE(name, builder) \
    static const gallery::Registration kGalleryPage_##name(#name, [] { return builder(); });
