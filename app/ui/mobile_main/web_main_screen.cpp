#include "app/ui/mobile_main/web_main_screen.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

WebMainScreen::WebMainScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_web_main_screen"_s);
    setAccessibleName(u"WebMainScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"WebMainScreen"_s, this), 0, Qt::AlignCenter);
}
