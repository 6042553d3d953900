#include "app/ui/mobile_get_started/auth_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AuthView::AuthView(bool signUp, std::optional<QString> handOff, std::optional<QString> uuid, QWidget* parent)
    : QWidget(parent), signUp_(signUp), handOff_(std::move(handOff)), uuid_(std::move(uuid)) {
    setObjectName(u"tid_auth_view"_s);
    setAccessibleName(u"AuthView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"AuthView"_s, this), 0, Qt::AlignCenter);
}
