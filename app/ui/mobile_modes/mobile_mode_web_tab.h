#pragma once

#include "app/enum/toast_type.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/web_block_category.h"
#include "app/ui/mobile_modes/manage_web_domains_view.h"
#include "app/ui/mobile_modes/mode_editor_tab.h"
#include "app/widget/live_source.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

// The mode editor's web tab: how the mode treats websites (all allowed, some blocked,
// only some allowed), the catalogue's categories and the domain lists of each choice,
// and on which of the family's devices the browser extension that applies them is
// installed. Every change is written at once, one field per write, not through the
// editor's debounced save; a refused write shows an error and the stored mode again.
class MobileModeWebTab : public ModeEditorTab {
    Q_OBJECT
public:
    using Catalogue = std::vector<WebBlockCategory>;
    struct Dependencies {
        LiveSource<std::vector<Device>> devices;
        // The catalogue as last kept here, and as fetched now.
        std::function<QCoro::Task<Catalogue>()> loadCachedCatalogue;
        std::function<QCoro::Task<Catalogue>()> loadCatalogue;
        // Writes the given fields of the mode; true once the store took them.
        std::function<QCoro::Task<bool>(QString modeId, platform::ValueMap fields)> writeMode;
        std::function<bool(const Device& device)> isCurrentDevice;
        // The extension's download on this computer, its guide for another device.
        std::function<QCoro::Task<void>(QWidget* from, Device device)> installOrShowGuide;
        std::function<void(const QString& text, ToastType type)> showToast;
        // The domains editor; ManageWebDomainsView::open when empty.
        std::function<QCoro::Task<std::optional<QStringList>>(QWidget* from, WebDomainsViewType type,
                                                              QStringList domains)>
            editDomains;
    };

    static constexpr int kCollapsedDevices = 3;

    MobileModeWebTab(Dependencies dependencies, QString modeId, UpdateMode updateMode = {},
                     QWidget* parent = nullptr);

    // The stored mode, as the editor delivers it.
    void setMode(const Profile& mode) override;
    const std::optional<Profile>& mode() const { return mode_; }
    const Catalogue& catalogue() const { return catalogue_; }

    // What the controls do.
    void setWebManageMode(WebManageMode mode);
    void updateDomains(WebDomainsViewType type, const QStringList& domains);
    void updateCategories(WebDomainsViewType type, const QStringList& ids);
    void toggleCategory(WebDomainsViewType type, const QString& id, bool on);
    void manageDomains(WebDomainsViewType type);
    void toggleShowAllDevices();

    // The category ids that get a switch: the catalogue's in its order, then the mode's others.
    static QStringList categoryRows(const Catalogue& catalogue, const QStringList& chosen);
    // The devices the extension matters on: phones, tablets and computers a child uses,
    // those without the extension first.
    static std::vector<Device> listedDevices(const std::vector<Device>& devices);
    static QString categoryName(const QString& id);

private:
    void rebuild();
    void takeCatalogue(const Catalogue& catalogue, bool fetched);
    void write(const Profile::Changes& change, const QString& key, const platform::Value& value);
    QWidget* whereRulesWorkSection();
    QWidget* allAllowedSection();
    QWidget* choiceSection(WebDomainsViewType type);
    QWidget* deviceRow(const Device& device, QWidget* parent);

    Dependencies dependencies_;
    QString modeId_;
    std::optional<Profile> mode_;
    // The mode as last delivered: what a refused write goes back to.
    std::optional<Profile> stored_;
    std::vector<Device> devices_;
    Catalogue catalogue_;
    bool catalogueFetched_ = false;
    bool showAllDevices_ = false;
    platform::Subscription devicesSubscription_;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
};
