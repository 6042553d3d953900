#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QWidget;

// What the family catalogue's editors (bonuses, rewards) share.
namespace CatalogueEditorParts {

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
