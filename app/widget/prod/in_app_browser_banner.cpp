/*
 * Lays the given page out without margins or spacing, so it fills the widget; a null page adds
 * nothing.
 */
#include "app/widget/prod/in_app_browser_banner.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

InAppBrowserBanner::InAppBrowserBanner(QWidget* page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(u"tid_in_app_browser_banner"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (page_) layout->addWidget(page_);
}
