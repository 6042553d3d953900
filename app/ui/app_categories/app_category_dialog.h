#pragma once

#include "app/model/profile.h"
#include "app/ui/app_categories/app_category_form.h"

#include <QPointer>

class IconSelectorWidget;
class InputField;
class QLabel;

// Creates an application category or edits one: its name and icon, per platform its
// applications (through the picker), for staff its text key and the backup of its
// lists. It works on a copy: Save writes the whole category and closes with it (a failed
// write leaves the dialog open with its copy); Delete asks, deletes and closes.
class AppCategoryDialog : public AppCategoryForm {
    Q_OBJECT
public:
    struct Dependencies {
        AppCategoryFormDependencies form;
        LiveSource<std::vector<Profile>> modes;                 // the account's live mode list
        std::function<void(const QString& categoryId)> remove;  // not awaited; the service logs
    };

    static constexpr int kMaxNameLength = 35;

    // No category: create one.
    AppCategoryDialog(std::optional<AppCategory> category, Dependencies dependencies, QWidget* parent = nullptr);
    ~AppCategoryDialog() override;

    // Shows the dialog over the window of `from`: the saved category (no id when new), or
    // none after a deletion or close.
    static QCoro::Task<std::optional<AppCategory>> open(QWidget* from, std::optional<AppCategory> category,
                                                        Dependencies dependencies);

    bool isCreate() const { return !original_; }
    const std::vector<Profile>& blockedIn() const { return blockedIn_; }
    const std::vector<Profile>& allowedIn() const { return allowedIn_; }
    InputField* nameField() const { return name_; }

    // The modes that block and allow the category (by their way of managing applications).
    static std::vector<Profile> blockedInModes(const std::vector<Profile>& modes, const QString& categoryId);
    static std::vector<Profile> allowedInModes(const std::vector<Profile>& modes, const QString& categoryId);

    void deleteCategory();

protected:
    void addHeadActions(QHBoxLayout* row, bool beforeBackup) override;
    void addBelowSections(QVBoxLayout* column) override;
    void staffChanged() override;
    bool offersBackup() const override { return !isCreate(); }
    bool validateBeforeSave() override;

private:
    QWidget* buildTop();
    void onNameChanged(const QString& text);
    void onKeyChanged(const QString& text);
    void refreshStaffBox();

    Dependencies categoryDependencies_;
    std::optional<AppCategory> original_;
    std::vector<Profile> blockedIn_;
    std::vector<Profile> allowedIn_;
    InputField* name_ = nullptr;
    QWidget* staffBox_ = nullptr;
    QLabel* keyValue_ = nullptr;
    QLabel* magicWand_ = nullptr;
    IconSelectorWidget* icon_ = nullptr;
    bool settingName_ = false;
};
