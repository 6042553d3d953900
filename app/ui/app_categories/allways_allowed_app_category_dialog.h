#pragma once

#include "app/model/account.h"
#include "app/ui/app_categories/app_category_form.h"

// Edits the family's always-allowed category: the applications per platform that stay
// usable in every mode that allows only some, in green, with the learning card about
// them. The category dialog's reduced form: no name, icon, key, delete or modes.
class AlwaysAllowedAppCategoryDialog : public AppCategoryForm {
    Q_OBJECT
public:
    static inline const QString kLearningCardId = QStringLiteral("3.4");

    struct Dependencies {
        AppCategoryFormDependencies form;
        LiveSource<Account> account;
        // Whether the learning card exists; its steps over the window of `from`.
        std::function<bool()> hasLearningCard;
        std::function<void(QWidget* from)> openLearningCard;
    };

    // `category`: the live always-allowed category when the dialog opens; later changes
    // of the stored one are not followed.
    AlwaysAllowedAppCategoryDialog(AppCategory category, Dependencies dependencies, QWidget* parent = nullptr);
    ~AlwaysAllowedAppCategoryDialog() override;

    // The saved category, or none after close.
    static QCoro::Task<std::optional<AppCategory>> open(QWidget* from, AppCategory category, Dependencies dependencies);

protected:
    void addHeadActions(QHBoxLayout* row, bool beforeBackup) override;

private:
    Dependencies alwaysDependencies_;
    bool accountLoaded_ = false;
};
