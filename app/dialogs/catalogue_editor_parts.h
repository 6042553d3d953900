#pragma once

#include "app/enum/toast_type.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/fields/input_field.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
// The staff panel with the field of a translation key (`id`, labelled `label`, holding
// `key`) and, under it, the key's text; both are handed back through `field` and `value`.
QWidget* staffKeyBox(const QString& id, const QString& label, const QString& key, InputField*& field, QLabel*& value,
                     std::function<void(const QString&)> onChanged, QWidget* parent);

// The waits hold their own copy of what they call, so an editor closed meanwhile takes
// nothing from under them.
template <class Item>
QCoro::Task<bool> store(std::function<QCoro::Task<bool>(Item)> store, Item item) {
    auto storing = store(std::move(item));
    const bool stored = co_await std::move(storing);
    co_return stored;
}

// Save's run: every field shows its own message; then `store` (when given) writes
// `item`. The item to close with, none when a check failed or the write did (the store
// told the user; the editor keeps what was typed). `busy`, the editor's own, holds
// while the write is under way.
template <class Item>
QCoro::Task<std::optional<Item>> checkAndStore(DialogFrame* editor, bool& busy, std::vector<InputField*> fields,
                                               std::function<QCoro::Task<bool>(Item)> write, Item item) {
    bool valid = true;
    for (InputField* field : fields) valid = !field->validate() && valid;
    if (!valid) co_return std::nullopt;
    if (!write) co_return item;
    busy = true;
    QPointer<DialogFrame> self(editor);
    auto storing = store(std::move(write), item);
    const bool stored = co_await std::move(storing);
    if (!self) co_return std::nullopt;
    busy = false;
    if (!stored || editor->closed()) co_return std::nullopt;
    co_return item;
}

// Delete: asks with `title` and `message`, deletes `id` and closes the editor with no
// answer; a failed deletion toasts `failedText` and leaves it open. `busy`, the
// editor's own, holds while the question is open.
struct Deletion {
    QString title;
    QString message;
    std::function<QCoro::Task<std::optional<QString>>(QString)> remove;
    QString id;
    QString failedText;
    QString removedText;
    std::function<void(const QString& text, ToastType type)> showToast;
};
void confirmDeletion(DialogFrame* editor, bool& busy, Deletion deletion);

// The delete confirmation's step: puts the failure's text (none when it went) into
// `failure` and closes the confirmation either way; the editor tells how it went.
QCoro::Task<bool> remove(std::function<QCoro::Task<std::optional<QString>>(QString)> remove, QString id,
                         std::shared_ptr<std::optional<QString>> failure);

}  // namespace CatalogueEditorParts
