/*
 * Stores the uuid for its accessor without using it here, and centres one fixed label in a layout
 * that Qt deletes with the page.
 */
#include "app/ui/desktop_apple_login/desktop_apple_login_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DesktopAppleLoginView::DesktopAppleLoginView(QString uuid, QWidget* parent) : QWidget(parent), uuid_(std::move(uuid)) {
    setObjectName(u"tid_desktop_apple_login_view"_s);
    setAccessibleName(u"DesktopAppleLoginView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"DesktopAppleLoginView"_s, this), 0, Qt::AlignCenter);
}
