/*
 * Moves the given uuid into the page for later reading and shows one centred fixed label, both
 * label and layout owned by the page.
 */
#include "app/ui/desktop_google_login/desktop_google_login_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DesktopGoogleLoginView::DesktopGoogleLoginView(QString uuid, QWidget* parent)
    : QWidget(parent), uuid_(std::move(uuid)) {
    setObjectName(u"tid_desktop_google_login_view"_s);
    setAccessibleName(u"DesktopGoogleLoginView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"DesktopGoogleLoginView"_s, this), 0, Qt::AlignCenter);
}
