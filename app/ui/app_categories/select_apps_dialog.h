#pragma once

#include "app/model/app_category.h"
#include "app/model/desktop_application.h"
#include "app/model/device.h"
#include "app/model/mobile_application.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/table/advanced_table_widget.h"
#include "platform/core/expected.h"

#include <QColor>
#include <QHash>
#include <QMetaType>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

// One row of the application picker: what the table's worker threads read (never the
// selection, which only the painting reads, on the UI thread).
struct SelectAppsRow {
    AppIdentifier app;
    bool manual = false;
    QStringList deviceNames;
    QString categoryName;  // Android: the catalogue's category, else "unknown"
    bool knownCategory = false;
};

// What the picker answers on Apply: the selection and the platform's manual
// applications, both in the order they were added.
struct SelectAppsAnswer {
    std::vector<AppIdentifier> selectedApps;
    std::vector<ManualApp> manualApps;
};

// Lets a parent pick, for one platform, the applications of a category among those the
// family's devices of that platform report and those added by hand (which it adds,
// edits and deletes). It stores nothing: Apply answers the choice, Cancel nothing.
class SelectAppsDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<platform::Expected<std::vector<Application>>>(QString deviceId)> desktopApplications;
        std::function<QCoro::Task<platform::Expected<std::vector<MobileApplication>>>(QString deviceId)>
            mobileApplications;
        std::function<QCoro::Task<std::map<QString, AndroidAppInfo>>(QSet<QString> packageIds)> androidAppsInfo;
        AdvancedTableWidget::Dependencies table;
        // A failed read, for the error reporter.
        std::function<void(const QString& message)> reportError;
    };
    struct Options {
        QString title;
        std::optional<QString> subtitle;
        std::vector<Device> devices;  // of one platform
        std::vector<AppIdentifier> selectedApps;
        std::vector<ManualApp> manualApps;  // of that platform
        std::optional<QColor> titleColor;
    };

    static constexpr int kCardLines = 2;

    SelectAppsDialog(Options options, Dependencies dependencies, QWidget* parent = nullptr);
    ~SelectAppsDialog() override;

    // Shows the picker in a sheet over the window of `from`; none after Cancel or close.
    static QCoro::Task<std::optional<SelectAppsAnswer>> open(QWidget* from, Options options, Dependencies dependencies);

    // The first device's platform (none without devices).
    std::optional<PlatformEnum> platform() const;
    bool isLoaded() const { return loaded_; }
    // The device whose read failed, while its message shows.
    const std::optional<QString>& failedDevice() const { return failedDevice_; }
    AdvancedTableWidget* table() const { return table_; }
    // The shown rows' identifiers in their order.
    QStringList shownIdentifiers() const;
    const std::vector<AppIdentifier>& selectedApps() const { return selectedApps_; }
    const std::vector<ManualApp>& manualApps() const { return manualApps_; }
    const std::vector<AppIdentifier>& missingApps() const { return missingApps_; }
    bool isSelected(const QString& identifier) const { return selectedIds_.contains(identifier); }
    bool isManual(const QString& identifier) const;
    SelectAppsAnswer answer() const;

    // A row's tick switched on or off.
    void toggleApp(const AppIdentifier& app, bool selected);
    // The manual application dialog for the application of that identifier, or for a new
    // one (none).
    void editManualApp(const std::optional<QString>& identifier);
    // Drops the missing applications from the selection.
    void removeMissing();
    // Reads the devices' applications again.
    void loadApps();

    // The device names of the installed applications with that identifier, in device order.
    QStringList deviceNamesOf(const QString& identifier) const;
    // The row order: manual ones by identifier, then selected ones, then by name, then by
    // identifier; character codes throughout.
    bool compareApps(const AppIdentifier& a, const AppIdentifier& b) const;
    // Where a manual row's edit mark is, in the view's coordinates.
    static QRect editRect(const QRect& rowRect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Loaded {
        std::vector<AppIdentifier> installed;
        std::optional<QString> failedDevice;  // the first device whose read failed
        QString error;
    };
    static QCoro::Task<Loaded> readDevices(std::vector<Device> devices, Dependencies dependencies);
    void landApps(Loaded loaded);
    void loadAndroidInfos(QSet<QString> identifiers);
    void publish();
    // Puts `apps` in the row order (compareApps); `along`, when given, is moved with them.
    void sortApps(std::vector<AppIdentifier>& apps, std::vector<qsizetype>* along = nullptr) const;
    // With `devicesAt`: the place in installedDeviceNames_ of each one's devices, or -1.
    std::vector<AppIdentifier> availableApps(std::vector<qsizetype>* devicesAt = nullptr) const;
    SelectAppsRow rowOf(AppIdentifier app, bool manual, bool android, QStringList deviceNames) const;
    // The rows last published, in their order (the shown applications).
    const std::vector<SelectAppsRow>& shownRows() const;
    void buildTable();
    void refreshBanner();
    void paintCard(QPainter& painter, const QRect& rect, const SelectAppsRow& row) const;
    void toggleRow(const QModelIndex& index);
    const SelectAppsRow* rowAtIndex(const QModelIndex& index) const;
    QCoro::Task<bool> confirmDeleteApp(QString identifier);
    void applyEdit(const std::optional<QString>& editedIdentifier, const ManualApp& app);

    Options options_;
    Dependencies dependencies_;
    std::vector<AppIdentifier> selectedApps_;
    QSet<QString> selectedIds_;
    std::vector<ManualApp> manualApps_;
    std::vector<AppIdentifier> installed_;
    // The installed applications once each, first seen first (places in installed_), and
    // the names of the devices that report each, in the same order; made when a read lands.
    std::vector<qsizetype> firstInstalled_;
    std::vector<QStringList> installedDeviceNames_;
    QHash<QString, qsizetype> installedAt_;  // by identifier: its place in firstInstalled_, plus one
    std::vector<AppIdentifier> missingApps_;
    std::map<QString, AndroidAppInfo> androidInfos_;
    bool loaded_ = false;
    bool published_ = false;
    int loadGeneration_ = 0;
    std::optional<QString> failedDevice_;
    std::function<void(std::shared_ptr<const TableRows>)> feed_;
    std::shared_ptr<const TableRows> lastRows_;
    QVBoxLayout* column_ = nullptr;
    QLabel* loading_ = nullptr;
    QWidget* missingBox_ = nullptr;
    QLabel* missingText_ = nullptr;
    QWidget* failedBox_ = nullptr;
    QLabel* failedText_ = nullptr;
    QPointer<AdvancedTableWidget> table_;
};

Q_DECLARE_METATYPE(SelectAppsAnswer)
