#include "app/ui/splash/web_splash_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

WebSplashView::WebSplashView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_web_splash_view"_s);
    setAccessibleName(u"WebSplashView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"WebSplashView"_s, this), 0, Qt::AlignCenter);
}
