#pragma once

#include "app/enum/toast_type.h"
#include "app/model/avatar.h"
#include "app/model/goal.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class InputField;
class KsIconButton;
class MultiDropdownFieldBase;
class ProgressButton;
class QLabel;
class QScrollArea;

// Adds or edits one goal of the family: its picture, name and description (staff also
// edit the translation keys a built-in goal is named from), the children who see it, its
// price in gems and how many times it can still be redeemed. Checks run on Save. Save and
// Delete wait for their write; a failed one shows an error toast and leaves the editor
// open. It closes with true after a save or a deletion, false after Cancel.
class GoalDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Avatar>> avatars;  // the family's
        LiveSource<std::vector<Goal>> goals;      // the family's, for the name check
        LiveSource<bool> isSuperAdmin;
        // The picture picker over the current picture, searching `searchText`: the chosen
        // address, an empty optional for none; none when closed. Not given: the picture
        // cannot be changed.
        std::function<QCoro::Task<std::optional<std::optional<QString>>>(QWidget* from,
                                                                         std::optional<QString> currentUrl,
                                                                         QString searchText)>
            pickImage;
        // The gallery picture that best matches a name: its address, none without a match.
        std::function<QCoro::Task<std::optional<QString>>(QString name)> findPicture;
        // The waited writes: none once stored, else why not. `asRead` is the goal as the
        // editor got it (none for a new goal).
        std::function<QCoro::Task<std::optional<QString>>(Goal goal, std::optional<Goal> asRead)> save;
        std::function<QCoro::Task<std::optional<QString>>(QString id)> remove;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    static constexpr int kMinCost = 1;
    static constexpr int kMaxCost = 1000;
    static constexpr int kMaxRedemptions = 99;
    static constexpr int kTileSide = 120;
    // The id of the choice that stands for every child.
    static inline const QString kAllChildrenId = QStringLiteral("page_activity::all_children");

    // A goal without an id is a new one.
    GoalDialog(const Goal& goal, Dependencies dependencies, QWidget* parent = nullptr);
    ~GoalDialog() override;

    // Shows the editor as a popup over the window of `from`: true after a save or a
    // deletion, false after Cancel, none for the close icon.
    static QCoro::Task<std::optional<bool>> open(QWidget* from, Goal goal, Dependencies dependencies);

    const Goal& workingCopy() const { return goal_; }
    bool isEditing() const { return editing_; }
    InputField* nameField() const { return name_; }
    InputField* descriptionField() const { return description_; }
    InputField* costField() const { return cost_; }
    MultiDropdownFieldBase* assignmentField() const { return assignment_; }
    KsIconButton* minusButton() const { return minus_; }
    KsIconButton* plusButton() const { return plus_; }
    QLabel* redemptionsLabel() const { return redemptions_; }
    const std::optional<QString>& nameError() const { return nameError_; }
    const std::optional<QString>& assignmentError() const { return assignmentError_; }

    // The cost field's checks: the first failing message, none for a whole number from 1 to 1000.
    static std::optional<QString> costError(const QString& text);

    // The assignment as chosen: avatar ids, the all-children choice widened to every child.
    void choose(const QStringList& ids);
    void changeRedemptions(int step);
    // With the name as typed: a goal without a picture takes the gallery's best match.
    QCoro::Task<void> findMatchedPicture(QString name);
    // Save: checks, then waits for the write and closes.
    QCoro::Task<void> save();
    // Delete: asks, waits for the deletion and closes.
    void deleteGoal();
    void changePicture();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBody();
    QWidget* staffKeyBox(const QString& id, const QString& label, const QString& key, InputField*& field,
                         QLabel*& value, std::function<void(const QString&)> onChanged, QWidget* parent);
    void buildAssignment();
    bool isValidForm();
    void onNameChanged(const QString& text);
    void onDescriptionChanged(const QString& text);
    void showPicture();
    void refresh();
    std::vector<Avatar> children() const;

    Dependencies dependencies_;
    Goal goal_;
    Goal asRead_;
    bool editing_ = false;
    std::vector<Avatar> avatars_;
    std::vector<Goal> goals_;
    bool staff_ = false;
    bool busy_ = false;
    std::optional<QString> nameError_;
    std::optional<QString> assignmentError_;
    SubscriptionBag subscriptions_;

    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* nameKeyBox_ = nullptr;
    InputField* nameKey_ = nullptr;
    QLabel* nameKeyValue_ = nullptr;
    QLabel* nameWand_ = nullptr;
    InputField* name_ = nullptr;
    QWidget* tileHost_ = nullptr;
    QWidget* tile_ = nullptr;
    KsIconButton* editPicture_ = nullptr;
    QWidget* descriptionKeyBox_ = nullptr;
    InputField* descriptionKey_ = nullptr;
    QLabel* descriptionKeyValue_ = nullptr;
    QLabel* descriptionWand_ = nullptr;
    InputField* description_ = nullptr;
    QWidget* assignmentHost_ = nullptr;
    MultiDropdownFieldBase* assignment_ = nullptr;
    InputField* cost_ = nullptr;
    KsIconButton* minus_ = nullptr;
    KsIconButton* plus_ = nullptr;
    QLabel* redemptions_ = nullptr;
    ProgressButton* save_ = nullptr;
};
