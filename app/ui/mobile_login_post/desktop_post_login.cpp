#include "app/ui/mobile_login_post/desktop_post_login.h"

#include "app/widget/after_frame.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DesktopPostLogin::DesktopPostLogin(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_desktop_post_login"_s);
    setAccessibleName(u"DesktopPostLogin"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"DesktopPostLogin"_s, this), 0, Qt::AlignCenter);
    // After the page is up: the navigator is still placing it while it is built.
    afterFrame(this, [this] { decide(); });
}

void DesktopPostLogin::decide() {
    // Off the navigator before its first frame: another page took over.
    if (!parentWidget()) return;
    if (!dependencies_.selectionComplete()) {
        dependencies_.lockScreens();
        dependencies_.replaceTo(u"/desktop_select_user"_s);
        return;
    }
    dependencies_.navigateToDashboard();
}
