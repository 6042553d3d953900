#pragma once

#include "app/dialogs/activity/activity_editor_operations.h"
#include "app/model/activity.h"
#include "app/model/avatar.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BasicDialogHeadless;
class QVBoxLayout;

// Deletes one occurrence of a scheduled activity and asks how far the deletion reaches:
// this occurrence, every occurrence for this child, or the activity for everybody. It
// writes the choice itself and closes with true; a failed write keeps it open with the
// error told, Cancel and close write nothing.
class DeleteScheduledActivityDialog : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        ActivityEditorOperations::Services operations;
        std::function<void(const QString& text)> showError;
    };

    DeleteScheduledActivityDialog(Dependencies dependencies, Activity activity, Activity parentActivity, Avatar avatar,
                                  QWidget* parent = nullptr);

    // Shows the dialog over `from`'s window: true once it deleted.
    static QCoro::Task<bool> open(QWidget* from, Dependencies dependencies, Activity activity, Activity parentActivity,
                                  Avatar avatar);
    static BasicDialogHeadless* framed(Dependencies dependencies, Activity activity, Activity parentActivity,
                                       Avatar avatar, DeleteScheduledActivityDialog** content = nullptr);

    // The reaches offered, top to bottom.
    std::vector<DeleteScheduledReach> getOptions() const;
    static QString optionLabel(DeleteScheduledReach reach, const Avatar& avatar);
    DeleteScheduledReach deleteType() const { return deleteType_; }
    void setDeleteType(DeleteScheduledReach reach);
    // Delete: true once every write went through.
    QCoro::Task<bool> onDelete();

private:
    void rebuild();

    Dependencies dependencies_;
    Activity activity_;
    Activity parentActivity_;
    Avatar avatar_;
    DeleteScheduledReach deleteType_ = DeleteScheduledReach::ONLY_THIS;
    std::shared_ptr<ActivityEditorOperations> operations_;
    QVBoxLayout* column_ = nullptr;
    QPointer<BasicDialogHeadless> frame_;
};
