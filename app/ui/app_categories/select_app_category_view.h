#pragma once

#include "app/enum/select_app_category_view_type.h"
#include "app/model/app_category.h"
#include "app/model/device.h"
#include "app/widget/live_source.h"
#include "platform/core/subscription.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class InputField;
class QLabel;
class QListView;
class QStackedLayout;

// The rows of the category picker: the offered categories that pass the filter, each
// ticked while its id is among the chosen ones.
class SelectAppCategoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void setRows(std::vector<AppCategory> rows, const QStringList* selected);
    // The row of that id changed its tick.
    void tickChanged(const QString& id);
    const std::vector<AppCategory>& rows() const { return rows_; }

private:
    std::vector<AppCategory> rows_;
    const QStringList* selected_ = nullptr;
};

// Chooses the application categories a mode blocks or allows: a searchable list of the
// family's categories (never the always-allowed one nor a mode's own lists) with a tick
// each. Apply answers the chosen ids (ticks add at the end, ids no row shows are kept);
// Cancel and close answer nothing. New and edited categories go through the category
// dialog and come back with the live list; a new one is not ticked.
class SelectAppCategoryView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<AppCategory>> categories;
        LiveSource<std::vector<Device>> devices;
        // The category dialog (none: a new category); empty hides the add and edit marks.
        std::function<void(QWidget* from, const std::optional<AppCategory>& category)> editCategory;
    };

    SelectAppCategoryView(Dependencies dependencies, SelectAppCategoryViewType type, QStringList selected,
                          QWidget* parent = nullptr);

    // Shown as a sheet over `from`: the chosen ids after Apply, none otherwise.
    static QCoro::Task<std::optional<QStringList>> open(QWidget* from, Dependencies dependencies,
                                                        SelectAppCategoryViewType type, QStringList selected);

    static QColor typeColor(SelectAppCategoryViewType type);
    // Only categories a parent may choose: not the always-allowed one, not a private one.
    static std::vector<AppCategory> offered(const std::vector<AppCategory>& categories);

    void filter(bool forceFilter = false);
    void toggle(const QString& id);
    void editRow(int row);
    const QStringList& selected() const { return selected_; }
    // The ids the list shows, in order; none while the live list has not come.
    std::optional<QStringList> filteredIds() const;
    SelectAppCategoryModel& model() { return model_; }
    QListView& listView() const { return *list_; }

Q_SIGNALS:
    // Apply (the ids) or Cancel and close (none).
    void finished(std::optional<QStringList> ids);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setAppCategories(const std::vector<AppCategory>& categories);
    void showList();

    Dependencies dependencies_;
    SelectAppCategoryViewType type_;
    QStringList selected_;
    std::vector<AppCategory> offered_;
    std::optional<std::vector<AppCategory>> filtered_;
    QString lastQuery_;
    std::optional<std::vector<Device>> devices_;
    SelectAppCategoryModel model_;
    platform::Subscription categoriesSubscription_;
    platform::Subscription devicesSubscription_;

    InputField* search_ = nullptr;
    QStackedLayout* listStack_ = nullptr;
    QListView* list_ = nullptr;
};
