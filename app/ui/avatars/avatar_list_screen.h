#pragma once

#include "app/model/avatar.h"
#include "app/widget/live_list_model.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QWidget>

#include <vector>

class QListView;

// The family's avatars as one live list: rows appear, move and leave as the avatar
// documents change, keeping the view's selection and scroll position.
class AvatarListScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;  // the selected account's avatars, in their order
    };

    // What a row gives beside its name.
    static constexpr int kAvatarIdRole = Qt::UserRole;

    explicit AvatarListScreen(const Dependencies& dependencies, QWidget* parent = nullptr);
    ~AvatarListScreen() override;

    QListView* view() const { return view_; }
    LiveListModel<Avatar>& model() { return *model_; }

private:
    LiveListModel<Avatar>* model_ = nullptr;
    QListView* view_ = nullptr;
    SubscriptionBag subscriptions_;
};
