/*
 * Shows the support chat panel in three situations, chosen by which options are filled in: no
 * address at all, an address that can be opened in a browser, and an embedded page that is still
 * loading. The page behind the last one is a plain label whose load ignores the callback it is
 * given.
 */
#include "app/widget/support_chat/desktop_crisp_chat_overlay.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// A page that never finishes loading: the panel keeps its spinner.
class SupportChatGalleryPage : public ChatPage {
public:
    QWidget* view() override { return new QLabel(u"chat page"_s); }
    void load(const QUrl&, std::function<void()>) override {}
    QCoro::Task<platform::Expected<QString>> runScript(const QString&) override { co_return QString(); }
};

QWidget* supportChatGalleryWindow(bool reachable, bool offerBrowser) {
    auto* window = new QWidget;
    window->setFixedSize(480, 680);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, KitColors::kBorder);
    window->setPalette(palette);
    DesktopCrispChatOverlay::Options options;
    options.position = QPoint(30, 30);
    // Both the embedded page and the browser need the address, so either flag sets it; with both
    // false it stays empty and the panel counts as unreachable.
    if (reachable || offerBrowser) options.embedUrl = QUrl(u"https://chat.example/chat/embed/?website_id=w"_s);
    if (reachable) options.makePage = [] { return std::make_unique<SupportChatGalleryPage>(); };
    if (offerBrowser) options.openInBrowser = [](const QUrl&) {};
    // The overlay is handed its window as parent, so the pointer is not kept here.
    new DesktopCrispChatOverlay(std::move(options), window);
    return window;
}

QWidget* buildSupportChatGalleryPage() {
    return gallery::page({gallery::section(u"Support chat panel"_s,
                                           {{u"unreachable"_s, supportChatGalleryWindow(false, false)},
                                            {u"chat address set"_s, supportChatGalleryWindow(false, true)},
                                            {u"loading"_s, supportChatGalleryWindow(true, false)}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(support_chat, buildSupportChatGalleryPage)
