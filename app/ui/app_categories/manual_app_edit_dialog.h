#pragma once

#include "app/enum/platform_enum.h"
#include "app/model/app_category.h"
#include "app/widget/dialogs/basic_dialog_headless.h"

#include <QMetaType>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class InputField;

// Adds an application by hand, or edits or deletes one, for one platform. It writes
// nothing: Save answers the edited copy, Cancel and a finished deletion answer nothing.
// The caller keeps the list, says what is a duplicate and carries out a deletion.
class ManualAppEditDialog : public BasicDialogHeadless {
    Q_OBJECT
public:
    // True when the caller deleted the application (it asks for confirmation itself).
    using DeleteAction = std::function<QCoro::Task<bool>()>;
    // True when another application of the caller's list has the candidate's identifier.
    using DuplicateTest = std::function<bool(const ManualApp& candidate)>;

    static constexpr int kMaxFieldLength = 100;

    ManualAppEditDialog(std::optional<ManualApp> app, PlatformEnum platform, DeleteAction onDelete,
                        DuplicateTest isDuplicate, QWidget* parent = nullptr);

    // Shows the dialog over the window of `from`: the edited application after Save, none
    // after Cancel, close or a deletion.
    static QCoro::Task<std::optional<ManualApp>> open(QWidget* from, std::optional<ManualApp> app,
                                                      PlatformEnum platform, DeleteAction onDelete,
                                                      DuplicateTest isDuplicate);

    const ManualApp& workingCopy() const { return app_; }

    // The message of a name or identifier that the platform's exception list refuses
    // (compared trimmed and in any letter case); none when it passes or the platform has
    // no list.
    static std::optional<QString> validateAppNameExceptions(PlatformEnum platform, const QString& text);
    // The rules of the two fields, first failing rule first.
    static std::optional<QString> nameError(PlatformEnum platform, const QString& text);
    static std::optional<QString> identifierError(PlatformEnum platform, const ManualApp& workingCopy,
                                                  const QString& text, const DuplicateTest& isDuplicate);

private:
    ManualAppEditDialog(std::optional<ManualApp> app, PlatformEnum platform, DeleteAction onDelete,
                        DuplicateTest isDuplicate, QWidget* parent, QWidget* content);
    void build(QWidget* content);
    QCoro::Task<bool> save();

    ManualApp app_;
    PlatformEnum platform_;
    DeleteAction onDelete_;
    DuplicateTest isDuplicate_;
    QWidget* content_ = nullptr;
};

Q_DECLARE_METATYPE(ManualApp)
