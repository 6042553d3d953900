// Draws every page of the kit's gallery into PNG files, for people to look at:
//   kestrova_gallery --out DIR --suffix @2x   (QT_SCALE_FACTOR chooses the scale)
//   kestrova_gallery --list                   (the page names, one a line)
// Exits non-zero when a page cannot be written or comes out blank.
#include "app/utils/loc_key.h"
#include "app/utils/process_state.h"
#include "app/widget/theme/kit_style.h"
#include "platform/value/value_json.h"
#include "tests/gallery/gallery_registry.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTextStream>

#include <memory>
#include <set>

using namespace Qt::StringLiterals;

namespace {
// The English texts, so pages show words rather than text addresses.
void loadGalleryTexts() {
    // Missing texts are not an error: if the file cannot be opened or does not hold a JSON object,
    // the table stays as it was and the pages are still drawn.
    QFile file(QString::fromUtf8(KESTROVA_SOURCE_DIR) + u"/app/assets/texts_en.json"_s);
    if (!file.open(QIODevice::ReadOnly)) return;
    const auto parsed = platform::parseJson(QByteArrayView(file.readAll()));
    if (!parsed || !parsed->asMap()) return;
    auto& table = LocalisationTables::defaultLocalisations();
    // The table is keyed by the full address, and the entry also carries the two parts that LocKey
    // splits from it. A value that is not text is stored as an empty string.
    for (const auto& [address, text] : *parsed->asMap()) {
        const LocKey key = LocKey::fromMapKey(address);
        LocalisationNew entry;
        entry.pageKey = key.pageKey();
        entry.textKey = key.key();
        entry.value = text.asText() ? *text.asText() : QString();
        table.insert(address, entry);
    }
}

// Blank: a single colour, or nothing at all.
bool isBlank(const QImage& image) {
    // Below two pixels in either direction there is nothing to compare, so the picture counts as
    // blank.
    if (image.isNull() || image.width() < 2 || image.height() < 2) return true;
    const QRgb first = image.pixel(0, 0);
    // Looks at every second pixel both ways, a quarter of the image, and stops at the first
    // different colour. A page with content therefore returns early.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first) return false;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    // Qt reads this variable when the application object is constructed, so it must be set before
    // that. A value already present wins, which lets someone watch the pages on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({u"out"_s, u"Folder of the pictures."_s, u"folder"_s});
    parser.addOption({u"suffix"_s, u"Added to each page's name."_s, u"suffix"_s, u"@1x"_s});
    parser.addOption({u"list"_s, u"Lists the pages."_s});
    parser.process(application);

    QTextStream out(stdout);
    // Handled before the check for --out, so listing needs no folder and builds no page.
    if (parser.isSet(u"list"_s)) {
        for (const auto& page : gallery::pages()) out << page.name << '\n';
        return 0;
    }
    if (!parser.isSet(u"out"_s)) {
        QTextStream(stderr) << "kestrova_gallery: --out is required\n";
        return 2;
    }
    const QDir folder(parser.value(u"out"_s));
    // Creates the folder with any missing parents and also succeeds when it already exists.
    if (!folder.mkpath(u"."_s)) return 1;

    // Declared outside the loop so that it outlives the pages built there. Style and texts follow
    // before the first builder runs, as widgets may read both while being constructed.
    ScopedProcessState state;
    KitStyle::install();
    loadGalleryTexts();
    int failures = 0;
    for (const auto& page : gallery::pages()) {
        // Owns the whole widget tree of the page and deletes it at the end of the turn, so one
        // page is alive at a time.
        std::unique_ptr<QWidget> widget(page.build());
        widget->setWindowTitle(page.name);
        // Widens narrow pages to 720: a hint of 500 by 300 becomes 720 by 300, while one of 1400
        // stays 1400.
        widget->resize(std::max(widget->sizeHint().width(), 720), widget->sizeHint().height());
        widget->show();
        // The keyboard focus takes effect just in the active window, so activation comes first,
        // then setFocus on the marked child, then the events that deliver both before the grab.
        QApplication::setActiveWindow(widget.get());
        for (QWidget* child : widget->findChildren<QWidget*>())
            if (child->property("galleryFocus").toBool()) child->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QImage image = widget->grab().toImage();
        const QString path = folder.filePath(page.name + parser.value(u"suffix"_s) + u".png"_s);
        // A failed page is counted and the loop goes on, so one run reports all the bad pages. A
        // blank picture is not saved.
        if (isBlank(image)) {
            QTextStream(stderr) << "kestrova_gallery: page " << page.name << " is blank\n";
            ++failures;
        } else if (!image.save(path)) {
            QTextStream(stderr) << "kestrova_gallery: cannot write " << path << '\n';
            ++failures;
        } else {
            out << path << '\n';
        }
    }
    return failures == 0 ? 0 : 1;
}
