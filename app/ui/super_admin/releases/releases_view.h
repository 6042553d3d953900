#pragma once

#include "app/enum/toast_type.h"
#include "app/model/release_note.h"
#include "app/model/release_notification.h"
#include "app/widget/table/advanced_table_widget.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class MaterialTabsNew;

// The staff's releases page: the release notes and the release notifications, each a live
// table on its own tab, added, edited and deleted through their dialogs. The page holds no
// data: every change goes to the services, whose live lists bring it back. A write the
// store refuses is told in an error toast.
class ReleasesView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // Every note (by platform, version, build) and every notification (by platform), live.
        std::function<platform::Subscription(std::function<void(const platform::Expected<std::vector<ReleaseNote>>&)>)>
            notes;
        std::function<platform::Subscription(std::function<void(const std::vector<ReleaseNotification>&)>)>
            notifications;
        // Each write answers whether the store took it.
        std::function<QCoro::Task<bool>(platform::ValueMap fields)> addNote;
        std::function<QCoro::Task<bool>(QString id, platform::ValueMap fields)> updateNote;
        std::function<QCoro::Task<bool>(QString id)> removeNote;
        std::function<QCoro::Task<bool>(ReleaseNotification notification)> addNotification;
        std::function<QCoro::Task<bool>(QString id, platform::ValueMap fields)> updateNotification;
        std::function<QCoro::Task<bool>(QString id)> removeNotification;
        // The dialogs: the edited record on Save, none on Cancel.
        std::function<QCoro::Task<std::optional<ReleaseNote>>(QWidget* from, ReleaseNote note)> openNoteDialog;
        std::function<QCoro::Task<std::optional<ReleaseNotification>>(QWidget* from, ReleaseNotification notification)>
            openNotificationDialog;
        // The delete confirmation: true when confirmed.
        std::function<QCoro::Task<bool>(QWidget* from, QString title, QString message)> confirmDelete;
        std::function<void(const QString& text, ToastType type)> showToast;
        int initialTab = 0;
        AdvancedTableWidget::Dependencies table;
    };

    explicit ReleasesView(Dependencies dependencies, QWidget* parent = nullptr);

    MaterialTabsNew* tabs() const { return tabs_; }
    // The table of the tab shown.
    AdvancedTableWidget* table() const { return table_; }
    // The tab of a "releases_tab" value: a whole number clamped to the two tabs, else 0.
    static int tabOf(const std::optional<QString>& value);

    // Add (a note without id) or edit: the dialog, then an add or an update of every field.
    QCoro::Task<void> editNote(ReleaseNote note);
    QCoro::Task<void> editNotification(ReleaseNotification notification);
    // The confirmation, then the deletion.
    QCoro::Task<void> deleteNote(QString id);
    QCoro::Task<void> deleteNotification(QString id);

private:
    QWidget* notesTable();
    QWidget* notificationsTable();
    QWidget* addButton(QWidget* parent, const QString& key, std::function<QCoro::Task<void>()> onPressed);
    QWidget* deleteButton(QWidget* parent, const QString& id, std::function<void()> onPressed);
    void tellFailure(bool stored);

    Dependencies dependencies_;
    MaterialTabsNew* tabs_ = nullptr;
    QPointer<AdvancedTableWidget> table_;
};
