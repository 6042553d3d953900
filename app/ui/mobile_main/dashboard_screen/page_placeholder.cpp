/*
 * Centres the route's name between two stretches, with the arguments as JSON text under it when
 * there are any.
 */
#include "app/ui/mobile_main/dashboard_screen/page_placeholder.h"

#include "platform/value/value_json.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The parameters are moved into the members first, so the body has to read route_ and arguments_,
// not the emptied parameters.
PagePlaceholder::PagePlaceholder(QString route, platform::Value arguments, QWidget* parent)
    : QWidget(parent), route_(std::move(route)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_page_placeholder"_s);
    setAccessibleName(route_);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* name = new QLabel(route_, this);
    name->setObjectName(u"tid_page_placeholder_route"_s);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    // Null arguments add no second label, so the route stands alone.
    if (!arguments_.isNull()) {
        auto* shown = new QLabel(platform::toJsonText(arguments_), this);
        shown->setObjectName(u"tid_page_placeholder_arguments"_s);
        shown->setAlignment(Qt::AlignCenter);
        shown->setWordWrap(true);
        layout->addWidget(shown);
    }
    layout->addStretch(1);
}
