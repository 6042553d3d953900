/*
 * Shows the language selector with its menu and loading card, the help button with and without
 * unread messages, and the chat panel. The selector learns its language from a stream that arrives
 * one event turn later, so the helpers run the event loop before they take or return a picture.
 * The loading card is kept on screen by a sync that never finishes. Reduced motion is switched on
 * before anything is built.
 */
#include "app/bridge/desktop_crisp_bridge.h"
#include "app/widget/support_chat/desktop_crisp_chat_overlay.h"
#include "app/widget/help_button/ai_help_floating_button.h"
#include "app/widget/kit_motion.h"
#include "app/widget/language_selector/lang_selector.h"
#include "app/widget/overlay/blurred_popup.h"
#include "platform/core/callback_awaiter.h"
#include "tests/gallery/gallery_registry.h"
#include "tests/gallery/gallery_window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Used for the loading window and for the width of the header strip, so that the strip spans the
// whole window.
constexpr QSize kLangGalleryWindow(360, 240);

// A blue header strip as the start pages have, with the selector in it.
QWidget* langGalleryHeader(LangSelector* selector) {
    auto* strip = new QWidget;
    // A plain child widget does not paint its palette's window colour by itself; without this flag
    // the strip would not be blue.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, QColor(0x00, 0x8C, 0xEA));
    strip->setPalette(palette);
    auto* layout = new QHBoxLayout(strip);
    layout->addStretch(1);
    layout->addWidget(selector);
    strip->setFixedSize(kLangGalleryWindow.width(), 56);
    return strip;
}

// With loadsForever false the sync ends at once, so no loading card remains. With true it stays
// open, which langGalleryLoading relies on.
LangSelector::Dependencies langGalleryDependencies(LangEnum language, bool loadsForever) {
    return {.language =
                [language](std::function<void(const std::optional<LangEnum>&)> listener) {
                    listener(language);
                    return platform::Subscription();
                },
            .sync = [loadsForever]() -> QCoro::Task<void> {
                if (!loadsForever) co_return;
                // Never answers: the card stays for the picture.
                auto never = platform::awaitCallback<bool>([](std::function<void(bool)>) {});
                // The function above drops the callback it is given, so nothing can resume the
                // coroutine beyond this point.
                co_await std::move(never);
            },
            .saveLanguage = {}};
}

QWidget* langGallerySelector(LangEnum language) {
    auto* selector = new LangSelector(langGalleryDependencies(language, false), {});
    QCoreApplication::processEvents();  // the stream's language arrives after this turn
    return langGalleryHeader(selector);
}

// A picture of the menu as it opens under the selector.
QWidget* langGalleryMenu(LangEnum language) {
    // A QMenu opens as a window of its own and cannot sit in the page's layout, so it is opened,
    // grabbed into a pixmap and closed, and the label with the pixmap is returned.
    auto* selector = new LangSelector(langGalleryDependencies(language, false), {});
    QCoreApplication::processEvents();  // the stream's language arrives after this turn
    selector->showLanguageMenu(QPoint(0, 0));
    QMenu* menu = selector->menu();
    // Gives the open menu a turn to lay itself out before it is grabbed.
    QCoreApplication::processEvents();
    auto* picture = new QLabel;
    picture->setPixmap(menu->grab());
    menu->close();
    // The selector has no other parent, so the label takes it over and deletes it with itself. The
    // explicit hide() is needed because a child that was not hidden by call appears when its
    // parent is shown.
    selector->setParent(picture);
    selector->hide();
    return picture;
}

// A window with its popup host, the selector applying `language` and its loading card.
QWidget* langGalleryLoading(LangEnum language) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* selector = new LangSelector(langGalleryDependencies(language, true), {});
    column->addWidget(langGalleryHeader(selector));
    column->addWidget(new QLabel(u"Sign in"_s), 1, Qt::AlignCenter);
    const gallery::LayeredWindow window = gallery::layeredWindow(kLangGalleryWindow, page);
    // The popup host is hidden before the event turn below, which delivers the language and so
    // starts the sync behind the loading card. Hiding it after that turn would hide the card too.
    window.popups->hide();
    QCoreApplication::processEvents();  // the stream's language arrives after this turn
    return window.frame;
}

// The count reaches the button during the subscription call, so no event turn is needed here as
// there is for the selector.
QWidget* langGalleryHelp(qint64 unread) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(new AIHelpFloatingButton(
        HelpTargetScreen::SignIn, {.unread =
                                       [unread](std::function<void(const std::optional<qint64>&)> listener) {
                                           listener(unread);
                                           return platform::Subscription();
                                       },
                                   .openChat = {}}));
    return box;
}

QWidget* langGalleryChat() {
    auto* window = new QWidget;
    window->setFixedSize(560, 420);
    window->resize(560, 420);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor(0xF3, 0xF4, 0xF6));
    window->setPalette(palette);
    // The panel position is worked out once from the window's size, so the size has to be set
    // before this line.
    new DesktopCrispChatOverlay({.position = DesktopCrispBridge::panelPosition(window->size())}, window);
    return window;
}

QWidget* buildLanguageHelpGalleryPage() {
    // This setting holds for the whole process, not for this page alone. It has to come first,
    // because the menu is grabbed while the list below is being built and could be caught halfway
    // through an animation.
    KitMotion::setReduced(true);
    return gallery::page({
        gallery::section(u"Language selector"_s, {{u"English"_s, langGallerySelector(LangEnum::EN)},
                                                  {u"Deutsch (staff)"_s, langGallerySelector(LangEnum::DE)},
                                                  {u"menu"_s, langGalleryMenu(LangEnum::FR)}}),
        gallery::section(u"Loading card"_s, {{u"French"_s, langGalleryLoading(LangEnum::FR)},
                                             {u"Japanese"_s, langGalleryLoading(LangEnum::JA)}}),
        gallery::section(u"Help button"_s, {{u"nothing unread"_s, langGalleryHelp(0)},
                                            {u"3 unread"_s, langGalleryHelp(3)},
                                            {u"chat panel"_s, langGalleryChat()}}),
    });
}
}  // namespace

KESTROVA_GALLERY_PAGE(language_help, buildLanguageHelpGalleryPage)
