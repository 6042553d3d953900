#pragma once

#include "app/model/profile.h"
#include "app/routing/openers.h"
#include "app/widget/dialogs/basic_dialog_head.h"

#include <QPointer>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class InputField;
class QHBoxLayout;

// The start of a new mode: the parent names it and it is stored as a blank mode (every
// weekday open from 06:00 to 22:00, the record's defaults otherwise). It answers the new
// mode's id and name; nothing when closed.
class CreateModeDialog : public BasicDialogHead {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QString()> newId;                      // a fresh random id
        std::function<void(const Profile& mode)> storeMode;  // a write its service logs when it fails
    };

    static constexpr int kNameMaxLength = 40;

    explicit CreateModeDialog(Dependencies dependencies, QWidget* parent = nullptr);

    // The blank mode named `name` (trimmed) under `id`.
    static Profile blankMode(const QString& id, const QString& name);
    // Stores the named blank mode and closes with its id and name; nothing while the name
    // is blank.
    void create();

    // Shows it over the window of `from` and answers what it closed with.
    static QCoro::Task<std::optional<Openers::CreatedMode>> open(QWidget* from, Dependencies dependencies);

private:
    CreateModeDialog(Dependencies dependencies, QWidget* parent, QWidget* content, QWidget* bar);
    void rebuildButton();

    Dependencies dependencies_;
    InputField* name_ = nullptr;
    QWidget* bar_ = nullptr;
    QHBoxLayout* barLayout_ = nullptr;
    QPointer<QWidget> add_;
};
