#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class DialogFrame;
class ProgressButton;
class QLabel;
class QScrollArea;
class QWidget;

// What the family catalogue's editors (bonuses, rewards) share.
namespace CatalogueEditorParts {

// The editor's frame inside `dialog`: the title with the delete icon (when `onDelete` is
// given) and the close icon, a divider, `body` scrolling, and Cancel and Save below;
// Esc closes with no answer, Enter presses Save.
struct Frame {
    QString title;
    QString closeId;
    std::function<void()> onDelete;
    QWidget* body = nullptr;  // taken over
    std::function<QCoro::Task<void>()> onSave;
};
struct FrameParts {
    QScrollArea* scroll = nullptr;
    ProgressButton* save = nullptr;
};
FrameParts buildFrame(DialogFrame* dialog, Frame frame);

// The amber panel of a staff-only control, named `id`.
QWidget* staffPanel(const QString& id, QWidget* parent);
// The amber mark ahead of a field whose text comes from the translation, named `id`.
QLabel* translationWand(const QString& id, QWidget* parent);

// The waits hold their own copy of what they call, so an editor closed meanwhile takes
// nothing from under them.
template <class Item>
QCoro::Task<bool> store(std::function<QCoro::Task<bool>(Item)> store, Item item) {
    auto storing = store(std::move(item));
    const bool stored = co_await std::move(storing);
    co_return stored;
}

// The delete confirmation's step: puts the failure's text (none when it went) into
// `failure` and closes the confirmation either way; the editor tells how it went.
QCoro::Task<bool> remove(std::function<QCoro::Task<std::optional<QString>>(QString)> remove, QString id,
                         std::shared_ptr<std::optional<QString>> failure);

}  // namespace CatalogueEditorParts
