#pragma once

#include "app/enum/toast_type.h"
#include "app/model/account.h"
#include "app/model/activity.h"
#include "app/model/activity_template.h"
#include "app/model/avatar.h"
#include "app/ui/activities/activities_screen_arguments.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ProgressButton;

// One catalogue item as the table shows it: the record and its cells' texts, worked out
// on the UI thread when the templates or the family arrive (the table's worker threads
// only read them).
struct TemplateCatalogueRow {
    ActivityTemplate item;
    QString name;                // the display name, without markup
    QString tags;                // "#tag, #tag"
    QStringList assignedNames;   // the members it is for; the family's name when none
    QString assignedText;        // their names, a dash when none
    QStringList checklistLines;  // at most three lines, "• item", the third ending "..." when cut
    QString description;         // the display description cut to 100, without markup
    QString tokens;
    QString gems;
};

// The activities page's catalogue tab: the family's activity templates, each with whom
// it is for, its reward, checklist and description and a button that makes an activity
// from it. A row opens the template editor; a manager adds templates and deletes the
// ticked ones at once (Space ticks the current row).
class TemplateCatalogueTab : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<ActivityTemplate>> templates;  // every template of the family
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<Account> account;
        std::function<bool()> isManager;
        // Today's activities of one member, so a new activity's name is not one of theirs.
        std::function<std::vector<Activity>(const QString& avatarId)> currentActivities;
        std::function<platform::Timestamp()> now;  // the corrected clock
        // Deletes one template and waits for the store: none once deleted, else why not.
        std::function<QCoro::Task<std::optional<QString>>(QString id)> deleteTemplate;
        std::function<void(const QString& text, ToastType type)> showToast;
        AdvancedTableWidget::Dependencies table;
    };

    // What one bulk deletion did: the ids of the templates that went, and the names of
    // those that did not.
    struct Deletion {
        QStringList deletedIds;
        QStringList failed;
    };

    static constexpr int kRowHeight = 76;
    static constexpr int kDescriptionLength = 100;
    static constexpr int kChecklistLines = 3;

    TemplateCatalogueTab(Dependencies dependencies, ActivitiesScreenArguments arguments, QWidget* parent = nullptr);
    ~TemplateCatalogueTab() override;

    AdvancedTableWidget* table() const { return table_; }
    bool isDeleting() const { return deleting_; }

    // The rows of `templates` for the family and its name (the assignee of an item for
    // nobody).
    static std::vector<TemplateCatalogueRow> rowsOf(const std::vector<ActivityTemplate>& templates,
                                                    const std::vector<Avatar>& avatars, const QString& familyName);
    static QStringList checklistLines(const ActivityInstance& content);
    // The unsaved activity "use template" hands the editor: for `childId` alone when the
    // family has that member (its name made unlike those of `childsActivities`), else
    // for the template's members.
    static Activity activityFrom(const ActivityTemplate& item, const std::vector<Avatar>& family,
                                 const std::optional<QString>& childId, const std::vector<Activity>& childsActivities,
                                 const platform::Timestamp& now);

    // The add button, a row and a row's "use template" button.
    void addTemplate();
    void editTemplate(const ActivityTemplate& item);
    void useTemplate(const ActivityTemplate& item);
    // Asks to delete the templates, then deletes them one after another and says how
    // many went and which did not.
    void deleteTemplates(std::vector<ActivityTemplate> items);
    // The deletions themselves, over the function's own copy: they run to their end even
    // when the tab is closed meanwhile.
    static QCoro::Task<Deletion> deleteEach(
        std::function<QCoro::Task<std::optional<QString>>(QString id)> deleteTemplate,
        std::vector<ActivityTemplate> items);

private:
    AdvancedTableWidget::Settings tableSettings();
    void republish();
    void afterDeletion(const Deletion& deletion);
    QWidget* makeUseButton(QWidget* parent, const TemplateCatalogueRow& row);

    Dependencies dependencies_;
    ActivitiesScreenArguments arguments_;
    std::optional<std::vector<ActivityTemplate>> templates_;
    std::vector<Avatar> avatars_;
    QString familyName_;
    // The table's feed: the handler its subscription gave, called again when the family
    // changes the rows' names.
    std::function<void(std::vector<TemplateCatalogueRow>)> feed_;
    QPointer<AdvancedTableWidget> table_;
    QPointer<ProgressButton> bulkDelete_;
    bool deleting_ = false;
    SubscriptionBag subscriptions_;
};
