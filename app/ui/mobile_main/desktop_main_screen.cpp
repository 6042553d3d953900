#include "app/ui/mobile_main/desktop_main_screen.h"

#include "platform/value/value_json.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DesktopMainScreen::DesktopMainScreen(Dependencies dependencies, QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_desktop_main_screen"_s);
    setAccessibleName(u"DesktopMainScreen"_s);
    auto* layout = new QVBoxLayout(this);
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(u"tid_main_screen_page"_s);
    argumentsLabel_ = new QLabel(this);
    argumentsLabel_->setObjectName(u"tid_main_screen_arguments"_s);
    layout->addStretch(1);
    // Full width, so a longer route needs no new layout pass.
    pageLabel_->setAlignment(Qt::AlignCenter);
    argumentsLabel_->setAlignment(Qt::AlignCenter);
    argumentsLabel_->setWordWrap(true);
    layout->addWidget(pageLabel_);
    layout->addWidget(argumentsLabel_);
    layout->addStretch(1);
    subscriptions_.add(dependencies.pageRequest([this](const std::optional<GlobalDataHolder::PageRequest>& request) {
        // No request (the per-child page is over it): the page stays as it is.
        if (request) show(*request);
    }));
    if (dependencies.startTracking) dependencies.startTracking();
}

DesktopMainScreen::~DesktopMainScreen() { subscriptions_.clear(); }

void DesktopMainScreen::show(const GlobalDataHolder::PageRequest& request) {
    page_ = request.first;
    arguments_ = request.second;
    pageLabel_->setText(page_);
    argumentsLabel_->setText(arguments_.isNull() ? QString() : platform::toJsonText(arguments_));
}
