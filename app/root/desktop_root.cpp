#include "app/root/desktop_root.h"

#include "app/main.h"
#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/localisation_service_new.h"
#include "app/widget/guarded.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DesktopRoot::DesktopRoot(GlobalsProvider& container, QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_desktop_root"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The page area; the start screens go here once they exist.
    auto* title = new QLabel(u"Kestrova"_s, this);
    title->setObjectName(u"tid_app_title"_s);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title, 1);
    // Fixed at the bottom, as a bottom sheet of the page scaffold.
    offline_ = ScreenRoutes::makeOfflineWidget(container, this);
    layout->addWidget(offline_);
    // The texts arrive from the translation service; until then a text shows its address.
    guarded(this, container.localisationServiceNew().sync(), [this] { offline_->retranslate(); });
}

// The library's one entry for the host: the App's core with the desktop root inside.
extern "C" __attribute__((visibility("default"))) bool kestrova_app_start(const platform::AppEmbedding* embedding) {
    return startKestrovaApp(embedding, [](QWidget& root, GlobalsProvider& container) {
        root.layout()->addWidget(new DesktopRoot(container, &root));
    });
}
