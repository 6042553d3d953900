/*
 * Shows avatars in a plain single-selection list that fills the widget. A live model follows the
 * avatar source and supplies each row's name and id to the view, and the subscription is held for
 * as long as the screen lives.
 */
#include "app/ui/avatars/avatar_list_screen.h"

#include <QListView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QVariant avatarRowData(const Avatar& avatar, int role) {
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return avatar.name;
    case AvatarListScreen::kAvatarIdRole: return avatar.id;
    default: return {};
    }
}
}  // namespace

AvatarListScreen::AvatarListScreen(const Dependencies& dependencies, QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_avatar_list_screen"_s);
    model_ = new LiveListModel<Avatar>([](const Avatar& avatar) { return avatar.id; }, avatarRowData, this);
    view_ = new QListView(this);
    view_->setObjectName(u"tid_avatar_list"_s);
    view_->setModel(model_);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    subscriptions_.add(model_->follow(dependencies.avatars));
}

// Ends the feed first; the model and the view are child objects, which the QWidget base deletes
// afterwards.
AvatarListScreen::~AvatarListScreen() { subscriptions_.clear(); }
