/*
 * Fills a card with the family's devices as a filterable table under a row of member chips. The
 * card stays hidden until the avatars and the first account have both arrived; build() then makes
 * the table, whose stream passes each device list through rowsOf(). The table engine's active
 * filters are the one record of what is selected: a chip tap edits them, and the engine's state
 * change redraws the chips from them. A changed avatar list replaces the table and carries the
 * filters over.
 */
#include "app/ui/devices/devices_screen_mobile_web.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/numbered_outlined_button_new.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/prod/avatars_text_widget.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_device_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const QString kDevicesDash = u"\u2014"_s;
constexpr qint64 kDevicesMinuteMs = 60'000;

using typed_table::rowAt;

const DevicesPageRow& devicesRow(const TableRows& rows, int row) { return rowAt<DevicesPageRow>(rows, row); }

// A device without a session gives 0, so the last-session comparator ranks it below every device
// with a later instant.
qint64 devicesLastSessionMs(const Device& device) {
    return device.lastSessionInfo ? device.lastSessionInfo->updatedAt.millisecondsSinceEpoch() : 0;
}

QString devicesOsText(const Device& device) {
    return DevicesScreenMobileWeb::platformName(device.getPlatform()) + u" "_s + device.platformVersion;
}

// The switch has no default, so compilers can warn when a new state is not handled; the return
// after it serves values outside the enum.
QColor devicesHealthColor(DeviceHealth health) {
    switch (health) {
    case DeviceHealth::NEED_FIXING:
    case DeviceHealth::NOT_LOGGED_IN: return KitColors::kHealthFix;
    case DeviceHealth::OFFLINE: return KitColors::kHealthOffline;
    case DeviceHealth::UNTRACKED: return KitColors::withAlpha(KitColors::kTextLabel, 0.7);
    case DeviceHealth::HEALTHY: return KitColors::kHealthGood;
    }
    return KitColors::kText;
}

// The cells are painted as text, so the health picture is a mark in front of the title.
QString devicesHealthMark(DeviceHealth health) {
    switch (health) {
    case DeviceHealth::NEED_FIXING:
    case DeviceHealth::NOT_LOGGED_IN: return u"\u26A0 "_s;
    case DeviceHealth::OFFLINE: return u"\u25CC "_s;
    case DeviceHealth::UNTRACKED: return u"\u2298 "_s;
    case DeviceHealth::HEALTHY: return u"\u2714 "_s;
    }
    return {};
}

}  // namespace

// The card and its layout are made before the subscriptions, because a source that delivers at
// once runs onAvatars() or onAccount(), and build() needs both.
DevicesScreenMobileWeb::DevicesScreenMobileWeb(Dependencies dependencies, DevicesScreenArguments arguments,
                                               QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_devices_page"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    card_ = new QWidget(this);
    card_->setObjectName(u"tid_devices_card"_s);
    card_->setAutoFillBackground(true);
    QPalette palette = card_->palette();
    palette.setColor(QPalette::Window, KitColors::kSurface);
    card_->setPalette(palette);
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(card_);
    card_->hide();  // nothing until the avatars and the account are in

    if (arguments_.redirectDeviceId) {
        // Once, right after the first paint, whether or not the page's data is in.
        QTimer::singleShot(0, this, [this] { openDevice(*arguments_.redirectDeviceId, arguments_.scrollToBottom); });
    }
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { onAvatars(avatars); }));
    if (dependencies_.account)
        subscriptions_.add(
            dependencies_.account([this](const std::optional<Account>& account) { onAccount(account); }));
}

// The avatar and account callbacks hold this, so they are ended before any member they use is
// destroyed.
DevicesScreenMobileWeb::~DevicesScreenMobileWeb() { subscriptions_.clear(); }

QString DevicesScreenMobileWeb::healthTitle(DeviceHealth health) { return DeviceHealthExt::title(health); }

QString DevicesScreenMobileWeb::platformName(PlatformEnum platform) {
    switch (platform) {
    case PlatformEnum::ANDROID: return u"Android"_s;
    case PlatformEnum::IOS: return u"iOS"_s;
    case PlatformEnum::MACOS: return u"macOS"_s;
    case PlatformEnum::WINDOWS: return u"Windows"_s;
    case PlatformEnum::WEB: return u"Web"_s;
    case PlatformEnum::KSBOX: return u"Kestrova Box"_s;
    }
    return u"Web"_s;
}

// Empty until the table exists. rebuildTable() also uses it to learn whether the last-user column
// was built.
QStringList DevicesScreenMobileWeb::columnNames() const {
    QStringList names;
    if (table_)
        for (const CellWidget& column : table_->engine().columns()) names.append(column.columnName);
    return names;
}

// A missing list means nothing has arrived and is ignored, but an empty list counts as arrived:
// the page is built without the last-user column and its chip row is hidden.
void DevicesScreenMobileWeb::onAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    if (!avatars) return;
    // The table reads the avatars on its worker threads, so a new list builds a new
    // table (the parent's filters are carried over); the same list changes nothing.
    if (avatars_ && *avatars_ == *avatars) return;
    avatars_ = *avatars;
    build();
}

// Only the arrival matters: the account itself is not kept, and later deliveries change nothing.
void DevicesScreenMobileWeb::onAccount(const std::optional<Account>& account) {
    if (!account || accountArrived_) return;
    accountArrived_ = true;
    build();
}

// Called by both arrivals; the one that comes second passes the check. The table comes before the
// chips because rebuildChips() reads the active filters from table_.
void DevicesScreenMobileWeb::build() {
    if (!avatars_ || !accountArrived_) return;
    card_->show();
    // A null chipScroll_ marks the first build. Later builds keep the scroll area and the link
    // button and replace only the table and the chips.
    if (!chipScroll_) {
        auto* top = new QHBoxLayout;
        chipScroll_ = new QScrollArea(card_);
        chipScroll_->setObjectName(u"tid_avatar_filters"_s);
        chipScroll_->setFrameShape(QFrame::NoFrame);
        chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipScroll_->setWidgetResizable(true);
        chipScroll_->setFixedHeight(48);
        chipRow_ = new QWidget;
        // The layout is set on chipRow_ before setWidget(), since Qt shows the row only if it has
        // its layout by then. setWidget() also takes ownership of chipRow_, which is why it is
        // made without a parent.
        chipLayout_ = new QHBoxLayout(chipRow_);
        chipLayout_->setContentsMargins(0, 0, 0, 0);
        chipScroll_->setWidget(chipRow_);
        top->addWidget(chipScroll_, 1);
        if (dependencies_.linkDevice) {
            auto* link = new ProgressButton({.testId = kLocPage + u"::link_mobile_device"_s,
                                             .onPressed = [this] { dependencies_.linkDevice(this); },
                                             .style = ButtonStyles::PRIMARY_OUTLINED(),
                                             .text = loc(u"link_mobile_device"_s),
                                             .icon = char16_t(0xe145),  // add
                                             .height = 36,
                                             .width = 140},
                                            card_);
            top->addWidget(link, 0, Qt::AlignRight | Qt::AlignVCenter);
        }
        cardLayout_->addLayout(top);
    }
    rebuildTable();
    rebuildChips();
}

// Runs for each delivered device list. The clock is read once, so all rows of a delivery are
// judged at the same instant, and their health stays as it is until the next delivery.
std::vector<DevicesPageRow> DevicesScreenMobileWeb::rowsOf(const std::vector<Device>& devices) const {
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
    const std::optional<QString> here = dependencies_.thisDeviceId ? dependencies_.thisDeviceId() : std::nullopt;
    std::vector<DevicesPageRow> rows;
    rows.reserve(devices.size());
    for (const Device& device : devices) {
        // When the page was opened for a timezone mismatch, devices that need no timezone
        // attention get no row at all, so no filter in the table can bring them back.
        if (arguments_.timezoneMismatch && !device.needsTimezoneAttention(now)) continue;
        // lastUser starts as the dash and keeps it when nobody signed in or the id matches none of
        // the current avatars. Without an id for this computer, no row is marked as it.
        DevicesPageRow row{device, device.getHealthAt(now), kDevicesDash, here && *here == device.id};
        if (device.lastSignedAvatarId && avatars_) {
            for (const Avatar& avatar : *avatars_)
                if (avatar.id == *device.lastSignedAvatarId) {
                    row.lastUser = avatar.name;
                    break;
                }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

AdvancedTableWidget::Settings DevicesScreenMobileWeb::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"tid_devices_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.engine.dataThrottleMs = kRefreshIntervalMs;
    // The table's filters are not used here, so each delivery hands over everything rowsOf()
    // returns. A delivery without a list is not passed on, which keeps "not loaded" apart from an
    // empty list.
    settings.engine.itemsStream = typed_table::itemsStreamOf<DevicesPageRow>(
        [this](const std::vector<TableFilterEntry>&,
               std::function<void(std::vector<DevicesPageRow>)> onData) -> std::optional<platform::Subscription> {
            if (!dependencies_.devices) return std::nullopt;
            return dependencies_.devices([this, onData](const std::optional<std::vector<Device>>& devices) {
                if (devices) onData(rowsOf(*devices));
            });
        });

    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = loc(u"device_name"_s);
    name.filterType = FilterTypeEnum::ENUM;
    // The value used for filtering and sorting is the bare name; the label for this computer is
    // added only in cellText, so it does not move the row or change its filter entry.
    name.getValue = typed_table::valueOf<DevicesPageRow>([](const DevicesPageRow& r) { return r.device.name; });
    // Character-code order, so "Z" before "A" and lower-case initials before capitals.
    name.sortComparator = [](const TableValue& a, const TableValue& b) {
        return a.text() < b.text() ? -1 : (b.text() < a.text() ? 1 : 0);
    };
    // Second in the default order: the last session has 0 and is compared first, and names settle
    // its ties.
    name.defaultSortValue = std::pair{1, SortTypeEnum::DESC};
    const QString thisDevice = loc(u"this_device_label"_s);
    name.cellText = [thisDevice](const TableRows& rows, int row) -> QString {
        const DevicesPageRow& r = devicesRow(rows, row);
        return r.thisComputer ? thisDevice + r.device.name : r.device.name;
    };
    columns.push_back(std::move(name));

    // Without avatars the column is left out, and rebuildTable() then drops filters that refer to
    // it.
    if (avatars_ && !avatars_->empty()) {
        CellWidget lastUser;
        lastUser.columnName = loc(u"last_user"_s);
        lastUser.filterType = FilterTypeEnum::ENUM;
        lastUser.showTagsInBarFilter = false;
        lastUser.width = 0.9;
        // Must stay the plain avatar name, because rebuildChips() and toggleAvatarFilter() build
        // their filter entries from avatar.name and compare them with the active ones.
        lastUser.getValue = typed_table::valueOf<DevicesPageRow>([](const DevicesPageRow& r) { return r.lastUser; });
        // The editor gets its own immutable copy, shared among copies of the callback, so it does
        // not depend on avatars_, which onAvatars() can replace.
        const auto avatars = std::make_shared<const std::vector<Avatar>>(*avatars_);
        lastUser.cellEditor = [avatars](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
            const Device& device = devicesRow(rows, row).device;
            auto* names = new AvatarsTextWidget(device.getLastSignedAvatar(*avatars), 0, parent);
            names->setObjectName(u"tid_user_name_"_s + device.name);
            return names;
        };
        columns.push_back(std::move(lastUser));
    }

    CellWidget usage;
    usage.columnName = loc(u"usage"_s);
    usage.filterType = FilterTypeEnum::ENUM;
    usage.width = 0.7;
    usage.getValue =
        typed_table::valueOf<DevicesPageRow>([](const DevicesPageRow& r) { return title(r.device.deviceUsageType); });
    columns.push_back(std::move(usage));

    CellWidget lastSession;
    lastSession.columnName = loc(u"label_last_session"_s);
    lastSession.filterType = FilterTypeEnum::DATE;
    lastSession.sortable = true;
    lastSession.width = 0.8;
    lastSession.defaultSortValue = std::pair{0, SortTypeEnum::DESC};
    lastSession.getValue = typed_table::valueOf<DevicesPageRow>(
        [](const DevicesPageRow& r) { return TableValue::instantMs(devicesLastSessionMs(r.device)); });
    // Sessions of the same minute are equal here, so the name decides between them.
    lastSession.sortComparator = [](const TableValue& a, const TableValue& b) {
        // Whole-number division drops the seconds: 125000 and 179999 ms both give minute 2 and
        // tie, while 180000 ms gives 3 and ranks as later.
        const qint64 x = a.instantMs() / kDevicesMinuteMs;
        const qint64 y = b.instantMs() / kDevicesMinuteMs;
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    // Reads the clock on each call, so the status text can move on between deliveries, unlike the
    // health, which was fixed in rowsOf().
    lastSession.cellText = [this](const TableRows& rows, int row) -> QString {
        const Device& device = devicesRow(rows, row).device;
        const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
        const QDateTime local = dependencies_.table.dateTimeNow ? dependencies_.table.dateTimeNow() : QDateTime();
        const QString text =
            device.getSessionStatusAt(now, local, dependencies_.language ? dependencies_.language() : u"en"_s);
        const SessionStatusEnum status = device.getSessionStatusEnumAt(now);
        // A normally finished session shows plain text; each other status gets a dot in front.
        return status == SessionStatusEnum::FINISHED_NORMAL ? text : u"\u25CF "_s + text;
    };
    columns.push_back(std::move(lastSession));

    CellWidget health;
    health.columnName = loc(u"label_device_health_new"_s);
    health.filterType = FilterTypeEnum::ENUM;
    health.width = 0.8;
    // The filter value is the title without the mark that cellText adds, so a preselected title
    // can match it.
    health.getValue =
        typed_table::valueOf<DevicesPageRow>([](const DevicesPageRow& r) { return healthTitle(r.health); });
    health.cellText = [](const TableRows& rows, int row) -> QString {
        const DeviceHealth h = devicesRow(rows, row).health;
        return devicesHealthMark(h) + healthTitle(h);
    };
    health.cellColor = [](const TableRows& rows, int row) { return devicesHealthColor(devicesRow(rows, row).health); };
    if (!arguments_.healthFilter.empty()) {
        std::vector<TableFilterValue> preselected;
        // Uses the same healthTitle() text as getValue; any other wording would match no row.
        // After a rebuild the carried-over filters replace this preselection, so one the parent
        // cleared does not return.
        for (DeviceHealth h : arguments_.healthFilter) preselected.emplace_back(TableValue(healthTitle(h)));
        health.defaultFilterValues = [preselected] { return preselected; };
    }
    columns.push_back(std::move(health));

    CellWidget version;
    version.columnName = loc(u"label_ks_version"_s);
    version.filterType = FilterTypeEnum::ENUM;
    version.width = 0.8;
    // Looked up once and captured by value, so getValue needs no text lookup when the table's
    // worker threads call it.
    const QString versionText = loc(u"ks_version"_s);
    version.getValue = typed_table::valueOf<DevicesPageRow>([versionText](const DevicesPageRow& r) {
        return StringExtensions::inject(versionText, r.device.getAppVersion());
    });
    columns.push_back(std::move(version));

    CellWidget os;
    os.columnName = loc(u"label_os"_s);
    os.filterType = FilterTypeEnum::ENUM;
    os.width = 0.8;
    os.getValue = typed_table::valueOf<DevicesPageRow>([](const DevicesPageRow& r) { return devicesOsText(r.device); });
    columns.push_back(std::move(os));

    settings.engine.columns = std::move(columns);
    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_device_name_"_s + devicesRow(rows, row).device.name;
    };
    settings.onRowTap = [this](const TableRows& rows, int row) {
        // A page opened for a timezone mismatch also opens the device's settings scrolled to the
        // bottom.
        openDevice(devicesRow(rows, row).device.id, arguments_.timezoneMismatch);
    };
    return settings;
}

void DevicesScreenMobileWeb::rebuildTable() {
    std::optional<std::vector<TableFilterEntry>> kept;
    if (table_) {
        // The filters are copied before the delete, as they live in the old table's engine.
        // Deleting at once also takes the old table out of cardLayout_ and clears table_, so two
        // tables never share the card.
        kept = table_->engine().activeFilters();
        delete table_.data();
    }
    // tableSettings() reads avatars_ to decide on the last-user column, so the new list must be
    // stored before this runs.
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, card_);
    cardLayout_->addWidget(table_, 1);
    // Filters changed inside the table reach the chips this way too, not just those set by a chip
    // tap.
    connect(&table_->engine(), &TableEngine::stateChanged, this, &DevicesScreenMobileWeb::rebuildChips);
    if (kept) {
        // A member who left takes the chip's filter with them.
        const QString lastUser = loc(u"last_user"_s);
        // The label is missing from the columns exactly when avatars_ is empty; a filter on it
        // would then refer to a column that does not exist.
        const bool hasLastUser = columnNames().contains(lastUser);
        std::erase_if(*kept, [&](const TableFilterEntry& e) { return e.label == lastUser && !hasLastUser; });
        table_->engine().setActiveFilters(std::move(*kept));
    }
}

// Needs both the chip row and a table, as the engine decides which chips are selected. Once
// chipLayout_ exists, build() has passed its check, so avatars_ holds a list.
void DevicesScreenMobileWeb::rebuildChips() {
    if (!chipLayout_ || !table_) return;
    while (QLayoutItem* item = chipLayout_->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted. The closing stretch has no
        // widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    const QString label = loc(u"last_user"_s);
    const std::vector<TableFilterEntry>& filters = table_->engine().activeFilters();
    for (const Avatar& avatar : *avatars_) {
        // Filtering goes by name and not by id, so two members with the same name share one entry
        // and their chips switch together.
        const TableFilterEntry entry{label, TableValue(avatar.name)};
        const bool selected = std::find(filters.begin(), filters.end(), entry) != filters.end();
        // The name is captured by value because avatar refers into avatars_, which a new delivery
        // can replace while the chip is still shown.
        auto* chip = new NumberedOutlinedButtonNew({.onTap = [this, name = avatar.name] { toggleAvatarFilter(name); },
                                                    .accent = KitColors::kFilterBlue,
                                                    .textColor = selected ? KitColors::kFilterBlue : KitColors::kText,
                                                    .selected = selected,
                                                    .label = avatar.name},
                                                   chipRow_);
        chip->setObjectName(u"tid_avatar_filter_"_s + avatar.name);
        chipLayout_->addWidget(chip);
    }
    chipLayout_->addStretch(1);
    chipScroll_->setVisible(!avatars_->empty());
}

// Works on a copy of all active filters and adds or removes one entry, so filters on other columns
// stay. A first tap on a name appends its entry, and a second tap erases it.
void DevicesScreenMobileWeb::toggleAvatarFilter(const QString& name) {
    if (!table_) return;
    std::vector<TableFilterEntry> filters = table_->engine().activeFilters();
    const TableFilterEntry entry{loc(u"last_user"_s), TableValue(name)};
    const auto at = std::find(filters.begin(), filters.end(), entry);
    if (at != filters.end())
        filters.erase(at);
    else
        filters.push_back(entry);
    // The chips are rebuilt from the engine's state change; this chip goes with them.
    QTimer::singleShot(0, this, [this, filters = std::move(filters)]() mutable {
        if (table_) table_->engine().setActiveFilters(std::move(filters));
    });
}

// Shared by row taps and the redirect on opening; without a handler it does nothing.
void DevicesScreenMobileWeb::openDevice(const QString& deviceId, bool scrollToBottom) {
    if (dependencies_.openDevice) dependencies_.openDevice(this, deviceId, scrollToBottom);
}
