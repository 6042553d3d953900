#include "app/ui/splash/desktop_splash_view.h"

#include "app/widget/after_frame.h"
#include "app/widget/guarded.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DesktopSplashView::DesktopSplashView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_desktop_splash_view"_s);
    setAccessibleName(u"DesktopSplashView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Kestrova"_s, this), 0, Qt::AlignCenter);
    // After the page is up: the navigator is still placing it while it is built.
    afterFrame(this, [this] {
        guarded(this, dependencies_.syncTexts(), [this] {
            // Off the navigator meanwhile (a sign-in came first): nothing more to do.
            if (!parentWidget()) return;
            dependencies_.replaceTo(dependencies_.signedIn() ? u"/desktop_post_login"_s : u"/auth"_s);
        });
    });
}
