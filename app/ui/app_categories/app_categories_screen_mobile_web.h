#pragma once

#include "app/model/app_category.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"
#include "app/widget/table/advanced_table_widget.h"
#include "app/widget/table/cell_text_cache.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

// One category as the page lists it, with what was derived from the modes and devices
// when the lists arrived (the table's worker threads only read it). The category stays
// in the list as delivered, which the rows share: a category may hold thousands of
// applications.
struct AppCategoriesPageRow {
    std::shared_ptr<const std::vector<AppCategory>> categories;
    std::size_t index = 0;
    QString displayName;
    std::vector<Profile> blockedIn;
    std::vector<Profile> allowedIn;
    // The names of the modes of each, or a dash.
    QString blockedText;
    QString allowedText;
    std::vector<std::pair<PlatformEnum, int>> platformCounts;  // of the platforms shown

    const AppCategory& category() const { return (*categories)[index]; }
};

// The parent's page of application categories: name, the modes that block and allow
// each, and its applications per platform the family has devices of. A row opens the
// category dialog; the add button opens it for a new category. Neither the always-
// allowed category nor, except for staff, a mode's private ones are listed.
class AppCategoriesScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<std::vector<AppCategory>> categories;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Device>> devices;
        LiveSource<bool> isSuperAdmin;
        AdvancedTableWidget::Dependencies table;
        // The category dialog; none: a new category.
        std::function<void(QWidget* from, const std::optional<AppCategory>& category)> openCategory;
    };

    explicit AppCategoriesScreenMobileWeb(Dependencies dependencies, QWidget* parent = nullptr);
    ~AppCategoriesScreenMobileWeb() override;

    AdvancedTableWidget* table() const { return table_; }
    bool isStaff() const { return isStaff_; }
    // The rows a list of categories gives under the current modes, devices and staff flag.
    std::vector<AppCategoriesPageRow> rowsOf(const std::shared_ptr<const std::vector<AppCategory>>& categories) const;
    // The platforms shown, in the order iOS, Android, Windows, macOS.
    std::vector<PlatformEnum> shownPlatforms() const;

    // A header text without its colons.
    static QString withoutColons(const QString& text);

private:
    void republish();
    AdvancedTableWidget::Settings tableSettings();
    void paintRow(QPainter& painter, const QRect& rect, const AppCategoriesPageRow& row) const;

    Dependencies dependencies_;
    std::shared_ptr<const std::vector<AppCategory>> categories_;  // none until delivered
    std::vector<Profile> modes_;
    std::optional<std::vector<Device>> devices_;
    bool isStaff_ = false;
    std::function<void(std::shared_ptr<const TableRows>)> feed_;
    // The categories' names as painted, kept across paints.
    mutable CellTextCache nameTexts_;
    QVBoxLayout* cardLayout_ = nullptr;
    QPointer<AdvancedTableWidget> table_;
    SubscriptionBag subscriptions_;
};
