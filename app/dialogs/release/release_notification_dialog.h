#pragma once

#include "app/dialogs/release/release_notification_dialog_store.h"
#include "app/enum/toast_type.h"
#include "app/model/release_notification.h"
#include "app/widget/dialogs/basic_dialog_headless_new.h"

#include <QMetaType>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class CheckboxField;
class InputField;
class QVBoxLayout;
class ReleaseNoteService;
template <typename T>
class InputDropdownField;

// The staff's editor of one release notification over its store: the platform, a version
// and build that have a release note of that platform, the build's address, "Force update"
// and the release groups. Save checks the address and the groups, links the chosen note and
// closes with the notification; a note lookup that fails tells the staff member and keeps
// the dialog open. It writes nothing itself: its opener decides what to store.
class ReleaseNotificationDialog : public BasicDialogHeadlessNew {
    Q_OBJECT
public:
    struct Dependencies {
        ReleaseNoteService* notes = nullptr;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    ReleaseNotificationDialog(Dependencies dependencies, ReleaseNotification notification, QWidget* parent = nullptr);
    ~ReleaseNotificationDialog() override;

    // Shows the dialog over the window of `from` and gives the notification on Save.
    static QCoro::Task<std::optional<ReleaseNotification>> open(QWidget* from, Dependencies dependencies,
                                                                ReleaseNotification notification);

    ReleaseNotificationDialogStore& store() { return *store_; }
    // Save: the fields' checks, then the store's linking; true when the dialog closed.
    QCoro::Task<bool> save();

    // The messages of the build address and release groups, none when they pass.
    static std::optional<QString> buildUrlError(const QString& text);
    static std::optional<QString> releaseGroupError(const QString& text);
    // Whether "Force update" shows ticked: a force-update version wins over the flag.
    static bool forceUpdateShown(const ReleaseNotification& notification);

private:
    ReleaseNotificationDialog(Dependencies dependencies, ReleaseNotification notification, QWidget* parent,
                              QWidget* body);
    // The version and build fields follow the store: drop-downs over its notes, or
    // disabled fields with the "no versions" hint while it has none.
    void refreshChoices();

    Dependencies dependencies_;
    ReleaseNotificationDialogStore* store_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* choices_ = nullptr;
    QPointer<QWidget> version_;
    QPointer<QWidget> build_;
    QStringList shownVersions_;
    std::vector<qint64> shownBuilds_;
    bool choicesShown_ = false;
    QPointer<InputField> buildUrl_;
    QPointer<InputField> releaseGroup_;
    QPointer<CheckboxField> forceUpdate_;
};

Q_DECLARE_METATYPE(ReleaseNotification)
