#pragma once

#include "app/dialogs/modes/add_edit/mode_dialog.h"
#include "app/model/profile.h"
#include "app/routing/openers.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/live_list_model.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class InputField;
class QHBoxLayout;
class QListView;
class QStackedLayout;

// The start of a new mode: the parent picks one of the family's modes, found by a search,
// to start from a copy of it, or starts an empty mode named after the search. Either way
// the wizard finishes and stores it; this dialog writes nothing and closes with the
// wizard's answer (the new mode's id and name as a QStringList of two), or with nothing.
class CreateModeDialog : public BasicDialogHead {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Profile>> modes;
        std::function<QString()> newId;  // a fresh random (version 4) id
        ModeDialog::Dependencies wizard;
    };

    static constexpr int kSearchMaxLength = 40;
    static constexpr int kCardHeight = 64;
    // The mode's test id, "tid_create_mode_dialog_card_" and its display name.
    static constexpr int kTestIdRole = Qt::UserRole + 20;

    explicit CreateModeDialog(Dependencies dependencies, QWidget* parent = nullptr);
    ~CreateModeDialog() override;

    // The modes whose trimmed, lower-cased display name holds the search lower-cased (not
    // trimmed), in list order.
    static std::vector<Profile> filter(const std::vector<Profile>& modes, const QString& search);
    // An empty mode under `id`, named after the trimmed search, with the record's defaults.
    static Profile blankMode(const QString& id, const QString& search);
    // A copy of `source` under `id`, named after its display name and " (copy)".
    static Profile copyOf(const Profile& source, const QString& id);

    // Prepares the mode (a copy of `source`, or an empty one) and runs the wizard with it.
    void onPressedAddMode(const std::optional<Profile>& source);

    // Absent until the first mode list came.
    const std::optional<std::vector<Profile>>& filteredModes() const { return filtered_; }
    QListView* list() const { return list_; }
    // What the list, the nothing-found text or the spinner shows now: 0, 1 or 2.
    int shownState() const;

    // Shows it over the window of `from` and answers what it closed with.
    static QCoro::Task<std::optional<Openers::CreatedMode>> open(QWidget* from, Dependencies dependencies);

private:
    CreateModeDialog(Dependencies dependencies, QWidget* parent, QWidget* content, QWidget* bar);
    void runFilter();
    void rebuildButton();

    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    std::vector<Profile> modes_;
    std::optional<std::vector<Profile>> filtered_;
    bool wizardOpen_ = false;

    InputField* search_ = nullptr;
    QStackedLayout* states_ = nullptr;
    QListView* list_ = nullptr;
    LiveListModel<Profile>* model_ = nullptr;
    QWidget* bar_ = nullptr;
    QHBoxLayout* barLayout_ = nullptr;
    QPointer<QWidget> add_;
};
