#pragma once

#include "app/model/profile.h"

#include <QWidget>

#include <functional>
#include <utility>

// One tab of the mode editor. The editor owns the mode being edited: it hands each
// delivery (or local edit) to setMode, and a tab that changes the mode passes the
// changed copy back through updateMode, the editor's debounced save. Tabs that write
// their own documents (applications, web) simply never call it.
class ModeEditorTab : public QWidget {
public:
    using UpdateMode = std::function<void(const Profile& mode)>;

    explicit ModeEditorTab(UpdateMode updateMode, QWidget* parent = nullptr)
        : QWidget(parent), updateMode_(std::move(updateMode)) {}

    virtual void setMode(const Profile& mode) = 0;

protected:
    void updateMode(const Profile& mode) const {
        if (updateMode_) updateMode_(mode);
    }

private:
    UpdateMode updateMode_;
};

// How the editor gets a tab it does not build itself.
using ModeEditorTabFactory =
    std::function<ModeEditorTab*(const QString& modeId, ModeEditorTab::UpdateMode updateMode, QWidget* parent)>;
