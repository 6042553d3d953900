#pragma once

#include "app/enum/toast_type.h"
#include "app/model/bonus.h"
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
class PercentageInputFilter;
class ProgressButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// Adds or edits one bonus of the family: its name, description, picture and the
// percentages it adds to an activity's tokens and gems; staff also edit the translation
// keys a built-in bonus is named from. Checks run on Save only. It works on a copy and
// closes with it after Save; when given a store, Save waits for it and a failed write
// leaves the editor open. Delete asks, waits for the deletion and closes with nothing.
class BonusDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<Bonus>> bonuses;  // the family's, for the name check
        LiveSource<bool> isSuperAdmin;
        // The picture picker over the current picture: the chosen address, an empty
        // optional for none; none when closed. Not given: the picture cannot be changed.
        std::function<QCoro::Task<std::optional<std::optional<QString>>>(QWidget* from,
                                                                         std::optional<QString> currentUrl)>
            pickImage;
        // Deletes the bonus: none once deleted, else why not.
        std::function<QCoro::Task<std::optional<QString>>(QString id)> remove;
        std::function<void(const QString& text, ToastType type)> showToast;
    };
    // Writes the saved bonus: true once stored (the caller told the user otherwise).
    using Store = std::function<QCoro::Task<bool>(Bonus bonus)>;

    static constexpr int kMinPercent = -100;
    static constexpr int kMaxPercent = 900;
    static constexpr int kTileSide = 120;

    // A bonus without an id is a new one.
    BonusDialog(const Bonus& bonus, Dependencies dependencies, Store store = {}, QWidget* parent = nullptr);
    ~BonusDialog() override;

    // Shows the editor as a sheet over the window of `from`: the saved bonus (with its id
    // when one was edited), none after Cancel, the close icon or a deletion.
    static QCoro::Task<std::optional<Bonus>> open(QWidget* from, Bonus bonus, Dependencies dependencies,
                                                  Store store = {});

    const Bonus& workingCopy() const { return bonus_; }
    bool isEditing() const { return editing_; }
    bool isStaff() const { return staff_; }
    const QStringList& names() const { return names_; }
    const std::optional<Bonus>& result() const { return result_; }
    InputField* nameField() const { return name_; }
    InputField* descriptionField() const { return description_; }
    InputField* tokensField() const { return tokens_; }
    InputField* gemsField() const { return gems_; }

    // Save: checks every field, then stores (when a store was given) and closes.
    QCoro::Task<void> save();
    // Delete: asks, deletes and closes; a failed deletion leaves the editor open.
    void deleteBonus();
    // The picture's edit action.
    void changePicture();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBody();
    InputField* percentField(const QString& id, qint64 stored, bool tokens, QWidget* parent);
    void onNameChanged(const QString& text);
    void onDescriptionChanged(const QString& text);
    void onNameKeyChanged(const QString& text);
    void onDescriptionKeyChanged(const QString& text);
    void showPicture();
    void refresh();

    Dependencies dependencies_;
    Store store_;
    Bonus bonus_;
    bool editing_ = false;
    QString openingName_;  // the display name when the editor opened
    QStringList names_;
    bool staff_ = false;
    bool busy_ = false;
    std::optional<Bonus> result_;
    SubscriptionBag subscriptions_;

    QScrollArea* scroll_ = nullptr;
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
    InputField* tokens_ = nullptr;
    InputField* gems_ = nullptr;
    PercentageInputFilter* tokensFilter_ = nullptr;
    PercentageInputFilter* gemsFilter_ = nullptr;
    ProgressButton* save_ = nullptr;
};
