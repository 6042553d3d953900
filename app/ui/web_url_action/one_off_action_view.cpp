/*
 * Shows its own name in a centred label as a placeholder page and keeps the link's arguments for
 * arguments() to hand back.
 */
#include "app/ui/web_url_action/one_off_action_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OneOffActionView::OneOffActionView(Arguments arguments, QWidget* parent)
    : QWidget(parent), arguments_(std::move(arguments)) {
    setObjectName(u"tid_one_off_action_view"_s);
    setAccessibleName(u"OneOffActionView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"OneOffActionView"_s, this), 0, Qt::AlignCenter);
}
