/*
 * Shows the installed applications of several devices together with those added by hand, and
 * answers the chosen ones and the manual list on Apply. loadApps() reads the devices, landApps()
 * merges the answers by identifier, and publish() turns the result into rows and hands them to the
 * table. The first complete list fixes the order; later publications keep it and put new rows on
 * top. selectedIds_ and selectedApps_ describe one selection and must change together. Ticks are
 * painted straight from selectedIds_, so toggling repaints without publishing.
 */
#include "app/ui/app_categories/select_apps_dialog.h"

#include "app/extensions/string_extensions.h"
#include "app/ui/app_categories/manual_app_edit_dialog.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_app_categories"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kSelectAppsAddGlyph = 0xe145;      // add
constexpr char16_t kSelectAppsEditGlyph = 0xe3c9;     // edit
constexpr char16_t kSelectAppsAndroidGlyph = 0xe859;  // android

const SelectAppsRow& selectAppsRow(const TableRows& rows, int row) {
    return typed_table::rowAt<SelectAppsRow>(rows, row);
}

// Whether `identifier` is one of a few identifiers: compared one by one, which for a
// handful costs less than hashing it. `set` holds the same identifiers, for many.
template <typename Item>
bool selectAppsAmong(const QString& identifier, const std::vector<Item>& few, const QSet<QString>& set) {
    // Up to 16 entries are scanned, from 17 on the set decides. Both paths must give the same
    // answer, so a caller has to pass a set built from the same entries.
    if (few.size() > 16) return set.contains(identifier);
    return std::any_of(few.begin(), few.end(),
                       [&identifier](const Item& item) { return item.identifier == identifier; });
}

// An absent name and an empty one are treated alike: both show the identifier. sortApps() applies
// the same rule without copying the string.
QString selectAppsDisplayName(const AppIdentifier& app) {
    return app.name && !app.name->isEmpty() ? *app.name : app.identifier;
}

}  // namespace

SelectAppsDialog::SelectAppsDialog(Options options, Dependencies dependencies, QWidget* parent)
    : DialogFrame(parent), options_(std::move(options)), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_select_apps_dialog"_s);
    setTitle(options_.title);
    setPreferredWidth(620);
    // Of entries with the same identifier the first is kept, so the set and the list start out
    // with the same members.
    for (const AppIdentifier& app : options_.selectedApps)
        if (!selectedIds_.contains(app.identifier)) {
            selectedIds_.insert(app.identifier);
            selectedApps_.push_back(app);
        }
    // isManual() looks at the list being filled here, so a repeated identifier is dropped and its
    // first entry wins.
    for (const ManualApp& app : options_.manualApps)
        if (!isManual(app.identifier)) manualApps_.push_back(app);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 8, 16, 16);
    column_->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(TextT(u"tid_select_apps_title"_s, options_.title,
                            TextStyle{.color = options_.titleColor.value_or(KitColors::kText),
                                      .fontSize = 24,
                                      .fontFamily = KitFonts::kBold,
                                      .fontWeight = QFont::Bold},
                            this));
    if (options_.subtitle)
        titles->addWidget(TextT(u"tid_select_apps_subtitle"_s, *options_.subtitle,
                                TextStyle{.color = KitColors::kTextSecondary, .fontSize = 16}, this));
    head->addLayout(titles, 1);
    auto* add = new QToolButton(this);
    add->setObjectName(u"tid_add_manual_app"_s);
    add->setFont(MaterialIcons::font(28));
    add->setText(MaterialIcons::glyph(kSelectAppsAddGlyph));
    add->setToolTip(loc(u"add_new_manual_app"_s));
    add->setAccessibleName(add->toolTip());
    add->setAutoRaise(true);
    connect(add, &QToolButton::clicked, this, [this] { editManualApp(std::nullopt); });
    head->addWidget(add, 0, Qt::AlignTop);
    column_->addLayout(head);

    loading_ = new QLabel(loc(u"loading"_s, u"global"_s) + u"\u2026"_s, this);
    loading_->setObjectName(u"tid_select_apps_loading"_s);
    column_->addWidget(loading_);

    // A read that failed: the manual applications still show, with the device named.
    failedBox_ = new QWidget(this);
    failedBox_->setObjectName(u"tid_apps_read_failed"_s);
    failedBox_->setAutoFillBackground(true);
    QPalette failedPalette = failedBox_->palette();
    failedPalette.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kRed, 0.1));
    failedBox_->setPalette(failedPalette);
    auto* failedRow = new QHBoxLayout(failedBox_);
    failedText_ = new QLabel(failedBox_);
    failedText_->setWordWrap(true);
    failedRow->addWidget(failedText_, 1);
    // A retry reads all the devices again, not just the one that failed, because landApps()
    // discards the partial result.
    failedRow->addWidget(new ProgressButton({.testId = u"global::retry"_s,
                                             .onPressed = [this] { loadApps(); },
                                             .style = ButtonStyles::TERTIARY(),
                                             .text = loc(u"retry"_s, u"global"_s),
                                             .height = 28,
                                             .width = 120},
                                            failedBox_));
    column_->addWidget(failedBox_);

    missingBox_ = new QWidget(this);
    missingBox_->setObjectName(u"tid_missing_apps"_s);
    missingBox_->setAutoFillBackground(true);
    QPalette missingPalette = missingBox_->palette();
    missingPalette.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kRed, 0.1));
    missingBox_->setPalette(missingPalette);
    auto* missingRow = new QHBoxLayout(missingBox_);
    missingText_ = new QLabel(missingBox_);
    missingText_->setWordWrap(true);
    missingRow->addWidget(missingText_, 1);
    missingRow->addWidget(new ProgressButton({.testId = u"global::remove"_s,
                                              .onPressed = [this] { removeMissing(); },
                                              .style = ButtonStyles::DANGER(),
                                              .text = loc(u"remove"_s, u"global"_s),
                                              .height = 28,
                                              .width = 120},
                                             missingBox_));
    column_->addWidget(missingBox_);

    // Built at this point because buildTable() adds the table to column_, which places it between
    // the banners and the buttons. The search field looked up further down also exists only after
    // this call.
    buildTable();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(dialogButton(
        u"global::cancel"_s, loc(u"cancel"_s, u"global"_s), ButtonStyles::SECONDARY(), [this] { closeWith(); }, this));
    // answer() runs when the button is pressed, so it takes the selection of that moment. Cancel
    // and Escape close without a value, which open() returns as no answer.
    auto* apply = dialogButton(
        u"global::apply"_s, loc(u"apply"_s, u"global"_s), ButtonStyles::PRIMARY(),
        [this] { closeWith(QVariant::fromValue(answer())); }, this);
    buttons->addWidget(apply);
    column_->addLayout(buttons);
    setSubmitButton(apply);
    setEscapeAction([this] { closeWith(); });
    if (auto* search = table_->findChild<QLineEdit*>(u"tid_table_widget::search"_s)) setFirstField(search);

    // publish() comes before the devices are read, so the manual applications are on screen while
    // the loading line still shows. It does not fix the order yet, because loaded_ is still false.
    refreshBanner();
    publish();
    loadApps();
}

SelectAppsDialog::~SelectAppsDialog() { feed_ = nullptr; }

QCoro::Task<std::optional<SelectAppsAnswer>> SelectAppsDialog::open(QWidget* from, Options options,
                                                                    Dependencies dependencies) {
    auto* dialog = new SelectAppsDialog(std::move(options), std::move(dependencies));
    auto showing = PopupStack::showInModalBottomSheet(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<SelectAppsAnswer> answer;
    if (result && result->canConvert<SelectAppsAnswer>()) answer = result->value<SelectAppsAnswer>();
    co_return answer;
}

// The first device speaks for the whole dialog: the columns, the way of reading and the card
// layout follow its platform. Without devices there is none.
std::optional<PlatformEnum> SelectAppsDialog::platform() const {
    if (options_.devices.empty()) return std::nullopt;
    return options_.devices.front().getPlatform();
}

bool SelectAppsDialog::isManual(const QString& identifier) const {
    return std::any_of(manualApps_.begin(), manualApps_.end(),
                       [&identifier](const ManualApp& app) { return app.identifier == identifier; });
}

// Selected applications that no device reported stay in the answer until removeMissing() takes
// them out.
SelectAppsAnswer SelectAppsDialog::answer() const { return {selectedApps_, manualApps_}; }

// Gives the order of the last publication, before any search, filter or sorting that the table
// applies on top.
QStringList SelectAppsDialog::shownIdentifiers() const {
    QStringList ids;
    const std::vector<SelectAppsRow>& rows = shownRows();
    ids.reserve(qsizetype(rows.size()));
    for (const SelectAppsRow& row : rows) ids.append(row.app.identifier);
    return ids;
}

// installedAt_ holds places counted from 1, so that 0 can mean "not installed". A stored 3
// therefore refers to entry 2 of installedDeviceNames_.
QStringList SelectAppsDialog::deviceNamesOf(const QString& identifier) const {
    const auto at = installedAt_.constFind(identifier);
    return at == installedAt_.cend() ? QStringList() : installedDeviceNames_[std::size_t(*at - 1)];
}

void SelectAppsDialog::loadApps() {
    // Each load gets its own number, and an answer that arrives under an older one is dropped. If
    // load 1 is still running when load 2 starts, its late result compares 1 with 2 and does not
    // overwrite the newer state.
    const int generation = ++loadGeneration_;
    loaded_ = false;
    failedDevice_.reset();
    refreshBanner();
    guarded(this, readDevices(options_.devices, dependencies_), [this, generation](Loaded loaded) {
        if (generation == loadGeneration_) landApps(std::move(loaded));
    });
}

// The devices and dependencies are taken by value, so the coroutine owns them across its waits. It
// touches no member of the dialog; the result reaches the dialog through landApps().
QCoro::Task<SelectAppsDialog::Loaded> SelectAppsDialog::readDevices(std::vector<Device> devices,
                                                                    Dependencies dependencies) {
    Loaded loaded;
    // No devices counts as a complete read with nothing in it, not as a failure.
    if (devices.empty()) co_return loaded;
    const Device& first = devices.front();
    if (first.isDesktop()) {
        // The desktop exceptions are compared with display names, the Android ones further down
        // with application ids.
        const QStringList exceptions =
            LocKey(u"global"_s, first.isMacOS() ? u"macos_apps_exceptions"_s : u"windows_apps_exceptions"_s).array();
        // Every device's read starts at once; they are awaited in device order.
        std::vector<QCoro::Task<platform::Expected<std::vector<Application>>>> reads;
        reads.reserve(devices.size());
        for (const Device& device : devices) reads.push_back(dependencies.desktopApplications(device.id));
        // A failure does not end the loop: the remaining reads are still awaited, and the first
        // failing device in list order is the one reported. If devices 2 and 3 fail, the banner
        // names device 2.
        for (std::size_t i = 0; i < reads.size(); ++i) {
            const auto read = co_await std::move(reads[i]);
            if (!read) {
                if (!loaded.failedDevice) {
                    loaded.failedDevice = devices[i].name.isEmpty() ? devices[i].id : devices[i].name;
                    loaded.error = read.error().message;
                }
                continue;
            }
            // Grows at least to double, since reserving the exact sum for each device would move
            // the whole list every time. With 90 entries in a capacity of 100 and 20 more to come,
            // it reserves max(110, 200) = 200.
            if (loaded.installed.capacity() < loaded.installed.size() + read->size())
                loaded.installed.reserve(
                    std::max(loaded.installed.size() + read->size(), 2 * loaded.installed.capacity()));
            for (const Application& app : *read) {
                // Without a display name there is nothing to show or to compare with the
                // exceptions, so such an entry is left out even if it has a process name.
                if (app.displayName.isEmpty() || exceptions.contains(app.displayName)) continue;
                // The process name is the identifier where there is one. Otherwise the display
                // name serves as both, so two such applications with the same display name merge
                // into one row.
                loaded.installed.push_back(
                    AppIdentifier{app.processName && !app.processName->isEmpty() ? *app.processName : app.displayName,
                                  app.displayName, app.deviceId});
            }
        }
    } else if (first.isAndroid()) {
        const QStringList exceptions = LocKey(u"global"_s, u"android_apps_exceptions"_s).array();
        std::vector<QCoro::Task<platform::Expected<std::vector<MobileApplication>>>> reads;
        reads.reserve(devices.size());
        for (const Device& device : devices) reads.push_back(dependencies.mobileApplications(device.id));
        for (std::size_t i = 0; i < reads.size(); ++i) {
            const auto read = co_await std::move(reads[i]);
            if (!read) {
                if (!loaded.failedDevice) {
                    loaded.failedDevice = devices[i].name.isEmpty() ? devices[i].id : devices[i].name;
                    loaded.error = read.error().message;
                }
                continue;
            }
            for (const MobileApplication& app : *read) {
                // Android applications are identified by their id, so one without a name is kept
                // and shown under that id.
                if (exceptions.contains(app.id)) continue;
                loaded.installed.push_back(AppIdentifier{app.id, app.appName, app.deviceId});
            }
        }
    }
    // A platform that is neither desktop nor Android reaches this with nothing read and no
    // failure, which leaves the manual applications as the rows.
    co_return loaded;
}

void SelectAppsDialog::landApps(Loaded loaded) {
    loaded_ = true;
    if (loaded.failedDevice) {
        // No partial list: what was read of the other devices would look complete.
        failedDevice_ = loaded.failedDevice;
        if (dependencies_.reportError)
            dependencies_.reportError(u"Reading the installed applications of a device failed: "_s + loaded.error);
        installed_.clear();
    } else {
        installed_ = std::move(loaded.installed);
    }
    // Each identifier once, first seen first, with the places (in the device list) of the
    // devices that report it, as bits: one hash look-up per reported application.
    const std::vector<Device>& devices = options_.devices;
    // Turns a device id into its place in the list, which is also its bit number below.
    QHash<QString, int> placeOfDevice;
    for (int i = 0; i < int(devices.size()); ++i) placeOfDevice.insert(devices[std::size_t(i)].id, i);
    // One 64-bit word per application for up to 64 devices, two from 65 on: (64 + 63) / 64 = 1 and
    // (65 + 63) / 64 = 2. The minimum of 1 covers an empty device list.
    const std::size_t words = std::max<std::size_t>(1, (devices.size() + 63) / 64);
    std::vector<quint64> bits;
    firstInstalled_.clear();
    installedDeviceNames_.clear();
    installedAt_.clear();
    installedAt_.reserve(qsizetype(installed_.size()));
    // A device's applications come together: its place is looked up once for the run.
    const QString noDevice;
    const QString* lastDevice = nullptr;
    int lastPlace = -1;
    for (qsizetype i = 0; i < qsizetype(installed_.size()); ++i) {
        const AppIdentifier& app = installed_[std::size_t(i)];
        // operator[] creates a missing entry as 0, which marks a new identifier. Its place is
        // stored plus one: the first application gets 1 and owns the first group of words in
        // `bits`.
        qsizetype& at = installedAt_[app.identifier];
        if (at == 0) {
            firstInstalled_.push_back(i);
            at = qsizetype(firstInstalled_.size());
            bits.resize(bits.size() + words, 0);
        }
        const QString& device = app.deviceId ? *app.deviceId : noDevice;
        // lastDevice points into installed_ or at noDevice. Neither changes during the loop, so
        // the pointer stays good from one round to the next.
        if (!lastDevice || *lastDevice != device) {
            lastPlace = placeOfDevice.value(device, -1);
            lastDevice = &device;
        }
        // An application without a device, or with one that is not in the list, keeps its row but
        // sets no bit. With two words per application, entry 3 on device place 70 sets bit 6 of
        // word (3 - 1) * 2 + 1 = 5.
        if (lastPlace >= 0)
            bits[std::size_t(at - 1) * words + std::size_t(lastPlace) / 64] |= quint64(1) << (lastPlace % 64);
    }
    // The names in device order, without repeats; applications on the same devices share them.
    const auto namesAt = [&devices, words](const quint64* placeBits) {
        QStringList names;
        for (std::size_t w = 0; w < words; ++w)
            for (int b = 0; b < 64; ++b) {
                if (!(placeBits[w] & (quint64(1) << b))) continue;
                const QString& name = devices[w * 64 + std::size_t(b)].name;
                if (!name.isEmpty() && !names.contains(name)) names.append(name);
            }
        return names;
    };
    QHash<quint64, QStringList> namesOfBits;
    installedDeviceNames_.reserve(firstInstalled_.size());
    for (std::size_t u = 0; u < firstInstalled_.size(); ++u) {
        const quint64* placeBits = bits.data() + u * words;
        // The cache below has a single word as its key, so with more than 64 devices the names are
        // worked out for each application.
        if (words > 1) {
            installedDeviceNames_.push_back(namesAt(placeBits));
            continue;
        }
        // The bit pattern is the key: all applications found on just the first two devices have
        // the pattern 3, so their names are collected once and the string list is shared.
        auto known = namesOfBits.constFind(*placeBits);
        if (known == namesOfBits.cend()) known = namesOfBits.insert(*placeBits, namesAt(placeBits));
        installedDeviceNames_.push_back(*known);
    }
    missingApps_.clear();
    // After a failed read installedAt_ is empty, and every selected application not added by hand
    // would count as missing. The list stays empty then, so the banner does not offer to remove
    // them.
    if (!failedDevice_)
        for (const AppIdentifier& app : selectedApps_)
            if (!isManual(app.identifier) && !installedAt_.contains(app.identifier)) missingApps_.push_back(app);
    refreshBanner();
    publish();
    // Runs after publish(), so the rows show without waiting for the categories;
    // loadAndroidInfos() publishes again when they arrive.
    if (platform() == PlatformEnum::ANDROID) {
        QSet<QString> ids;
        for (const AppIdentifier& app : availableApps()) ids.insert(app.identifier);
        loadAndroidInfos(std::move(ids));
    }
}

void SelectAppsDialog::loadAndroidInfos(QSet<QString> identifiers) {
    if (!dependencies_.androidAppsInfo || identifiers.isEmpty()) return;
    guarded(this, dependencies_.androidAppsInfo(std::move(identifiers)),
            [this](std::map<QString, AndroidAppInfo> infos) {
                // Answers are merged, not swapped in, because applyEdit() asks for a single
                // application and the others must keep what they have.
                for (auto& [id, info] : infos) androidInfos_.insert_or_assign(id, std::move(info));
                publish();
            });
}

// Lists the manual applications first and then the installed ones, unsorted. `devicesAt`, when
// given, is filled in step with the result: entry i is the place of application i in
// installedDeviceNames_, or -1 when no device reported it.
std::vector<AppIdentifier> SelectAppsDialog::availableApps(std::vector<qsizetype>* devicesAt) const {
    std::vector<AppIdentifier> apps;
    apps.reserve(manualApps_.size() + firstInstalled_.size());
    if (devicesAt) {
        devicesAt->clear();
        devicesAt->reserve(manualApps_.size() + firstInstalled_.size());
    }
    QSet<QString> manual;
    for (const ManualApp& app : manualApps_) {
        if (manual.contains(app.identifier)) continue;
        manual.insert(app.identifier);
        apps.push_back(app.toAppIdentifier());
        // A manual one with an installed one's identifier shows that one's devices.
        if (devicesAt) devicesAt->push_back(installedAt_.value(app.identifier, 0) - 1);
    }
    // Each installed one once, as first reported, unless added by hand.
    for (std::size_t u = 0; u < firstInstalled_.size(); ++u) {
        const AppIdentifier& app = installed_[std::size_t(firstInstalled_[u])];
        // The manual entry wins over an installed one with the same identifier: if "game.exe" is
        // in both lists, one row results, with the manual name and edit mark and the devices of
        // the installed one.
        if (!manual.isEmpty() && selectAppsAmong(app.identifier, manualApps_, manual)) continue;
        apps.push_back(app);
        if (devicesAt) devicesAt->push_back(qsizetype(u));
    }
    return apps;
}

// The same order as sortApps() makes, stated for one pair: manual applications by identifier, then
// selected ones, then the rest, both by shown name and then identifier. A change to one has to be
// made in the other. Names compare by code unit, so "Zoo" comes before "alpha".
bool SelectAppsDialog::compareApps(const AppIdentifier& a, const AppIdentifier& b) const {
    const bool aManual = isManual(a.identifier);
    const bool bManual = isManual(b.identifier);
    if (aManual && bManual) return a.identifier < b.identifier;
    if (aManual != bManual) return aManual;
    const bool aSelected = selectedIds_.contains(a.identifier);
    const bool bSelected = selectedIds_.contains(b.identifier);
    if (aSelected != bSelected) return aSelected;
    const QString aName = selectAppsDisplayName(a);
    const QString bName = selectAppsDisplayName(b);
    if (aName != bName) return aName < bName;
    return a.identifier < b.identifier;
}

// Sorts `apps` in place and, when `along` is given, applies the same moves to it, so that list
// must have as many entries as `apps`.
void SelectAppsDialog::sortApps(std::vector<AppIdentifier>& apps, std::vector<qsizetype>* along) const {
    // Each application's group is looked up once, not at every comparison.
    QSet<QString> manualIds;
    for (const ManualApp& app : manualApps_) manualIds.insert(app.identifier);
    struct Keyed {
        int group;  // 0 manual, 1 selected, 2 the rest
        quint64 key = 0;
        QStringView name;
        AppIdentifier* app;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(apps.size());
    // The names' common beginning: the comparisons start after it.
    qsizetype common = -1;
    QStringView firstName;
    for (AppIdentifier& app : apps) {
        const int group = selectAppsAmong(app.identifier, manualApps_, manualIds)        ? 0
                          : selectAppsAmong(app.identifier, selectedApps_, selectedIds_) ? 1
                                                                                         : 2;
        const QStringView name =
            app.name && !app.name->isEmpty() ? QStringView(*app.name) : QStringView(app.identifier);
        keyed.push_back({group, 0, name, &app});
        // Manual applications are ordered by identifier, so their names must not shorten the
        // common beginning.
        if (group == 0) continue;
        if (common < 0) {
            firstName = name;
            common = name.size();
            continue;
        }
        qsizetype same = 0;
        // The common part can only shrink. "Microsoft Word" starts it at 14, and "Microsoft Excel"
        // cuts it to 10, the length of "Microsoft " with its space.
        const qsizetype most = std::min(common, name.size());
        while (same < most && firstName[same] == name[same]) ++same;
        common = same;
    }
    common = std::max<qsizetype>(common, 0);
    // The next four code units after it, packed in order, decide most comparisons at once;
    // a shorter name pads with zeros, and equal keys compare the names themselves.
    for (Keyed& k : keyed) {
        if (k.group == 0) continue;
        // Four units of 16 bits fill the 64-bit key, the earliest in the highest bits, so
        // comparing numbers compares text. After "Microsoft " the keys hold "Word" and "Exce", and
        // the second is smaller, so Excel comes first.
        for (qsizetype i = common; i < common + 4; ++i)
            k.key = (k.key << 16) | (i < k.name.size() ? quint64(k.name[i].unicode()) : 0);
        // Cutting off the shared beginning changes no result, since it is equal in all these
        // names. The minimum is a bound for sliced(), which must not start beyond the end.
        k.name = k.name.sliced(std::min(common, k.name.size()));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.group == 0) return a.app->identifier < b.app->identifier;
        if (a.key != b.key) return a.key < b.key;
        const int byName = a.name.compare(b.name, Qt::CaseSensitive);
        if (byName != 0) return byName < 0;
        return a.app->identifier < b.app->identifier;
    });
    // Each one to its place by swaps along the permutation's cycles, with no second list.
    std::vector<std::size_t> from(keyed.size());
    // The pointers become original positions here, before any element moves. From the first swap
    // on they would point at other applications, and so would the name views.
    for (std::size_t to = 0; to < keyed.size(); ++to) from[to] = std::size_t(keyed[to].app - apps.data());
    for (std::size_t start = 0; start < from.size(); ++start) {
        std::size_t to = start;
        // from[to] tells which old position belongs at `to`. For A, B, C with from = {2, 0, 1},
        // swapping 0 and 2 gives C, B, A and swapping 2 and 1 gives C, A, B, which closes the
        // cycle. Finished places point to themselves, so the outer loop passes over them.
        while (from[to] != start) {
            const std::size_t next = from[to];
            std::swap(apps[to], apps[next]);
            if (along) std::swap((*along)[to], (*along)[next]);
            from[to] = to;
            to = next;
        }
        from[to] = to;
    }
}

// The cast relies on publish() storing rows of this type in lastRows_. Before the first
// publication the static empty list stands in, so the returned reference is valid then too.
const std::vector<SelectAppsRow>& SelectAppsDialog::shownRows() const {
    static const std::vector<SelectAppsRow> kNone;
    return lastRows_ ? static_cast<const TypedRows<SelectAppsRow>&>(*lastRows_).items() : kNone;
}

void SelectAppsDialog::publish() {
    std::vector<qsizetype> devicesAt;
    std::vector<AppIdentifier> available = availableApps(&devicesAt);
    std::vector<AppIdentifier> shown;
    // Until the order is fixed, each publication sorts the whole list, so selected applications
    // come before the other installed ones.
    if (!published_) {
        sortApps(available, &devicesAt);
        shown = std::move(available);
        // Until every device answered, the order is not fixed yet: the first full list
        // sorts everything once.
        published_ = loaded_ && !failedDevice_;
    } else {
        // `before` refers to the rows inside lastRows_, which is replaced only at the end of this
        // method. Storing the new rows earlier would leave the loops below reading freed memory.
        const std::vector<SelectAppsRow>& before = shownRows();
        QHash<QString, qsizetype> place;
        place.reserve(qsizetype(available.size()));
        for (qsizetype i = 0; i < qsizetype(available.size()); ++i)
            place.insert(available[std::size_t(i)].identifier, i);
        QSet<QString> wasShown;
        wasShown.reserve(qsizetype(before.size()));
        for (const SelectAppsRow& row : before) wasShown.insert(row.app.identifier);
        std::vector<AppIdentifier> fresh;
        // Fresh means an identifier without a row so far. A manual application whose identifier
        // was edited counts as fresh and moves to the top; one that only got a new name keeps its
        // place.
        for (const AppIdentifier& app : available)
            if (!wasShown.contains(app.identifier)) fresh.push_back(app);
        sortApps(fresh);
        shown = std::move(fresh);
        shown.reserve(available.size());
        // Keeps the old order and drops what is gone. With rows A, B, C, a deleted B and a new D,
        // the result is D, A, C.
        for (const SelectAppsRow& row : before) {
            const auto at = place.constFind(row.app.identifier);
            // Still available: shown with its present name.
            if (at != place.cend()) shown.push_back(available[std::size_t(*at)]);
        }
        // The places filled by availableApps() match the order of `available`, not the merged one,
        // so they are looked up again for `shown`.
        devicesAt.clear();
        devicesAt.reserve(shown.size());
        for (const AppIdentifier& app : shown) devicesAt.push_back(installedAt_.value(app.identifier, 0) - 1);
    }
    QSet<QString> manualIds;
    for (const ManualApp& app : manualApps_) manualIds.insert(app.identifier);
    const bool android = platform() == PlatformEnum::ANDROID;
    std::vector<SelectAppsRow> rows;
    rows.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Asked before the row is made, because rowOf() receives shown[i] by move and its
        // identifier cannot be relied on afterwards.
        const bool manual = selectAppsAmong(shown[i].identifier, manualApps_, manualIds);
        const qsizetype devices = devicesAt[i];
        rows.push_back(rowOf(std::move(shown[i]), manual, android,
                             devices < 0 ? QStringList() : installedDeviceNames_[std::size_t(devices)]));
    }
    // Kept even when no table is listening: buildTable() passes the last rows to a handler that
    // subscribes later, and the next publication takes its order from them.
    lastRows_ = typed_table::rowsOf(std::move(rows));
    if (feed_) feed_(lastRows_);
}

SelectAppsRow SelectAppsDialog::rowOf(AppIdentifier app, bool manual, bool android, QStringList deviceNames) const {
    SelectAppsRow row{std::move(app), manual, std::move(deviceNames), {}, false};
    if (android) {
        const auto info = androidInfos_.find(row.app.identifier);
        // A category counts as known when the status is OK and its name is not empty. Otherwise
        // the row gets the "unknown" text, which the category column can filter by, and
        // paintCard() draws no badge. On other platforms both fields stay empty.
        if (info != androidInfos_.end() && info->second.status == u"OK"_s && info->second.categoryName &&
            !info->second.categoryName->isEmpty()) {
            row.categoryName = *info->second.categoryName;
            row.knownCategory = true;
        } else {
            row.categoryName = loc(u"label_unknown"_s, u"page_device_view"_s);
        }
    }
    return row;
}

void SelectAppsDialog::buildTable() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"select_apps_table"_s;
    settings.mobileStyle = true;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    // Each publication is a list the parent made by a tap: none is held back.
    settings.engine.dataThrottleMs = 0;
    // The table subscribes through this function. Its filter entries are not used here: the
    // handler receives the full rows, at once if there are any and then from each publish().
    settings.engine.itemsStream = [this](const std::vector<TableFilterEntry>&,
                                         TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        feed_ = std::move(onData);
        if (lastRows_) feed_(lastRows_);
        return platform::Subscription([this] { feed_ = nullptr; });
    };
    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = loc(u"name"_s, u"global"_s);
    name.sortable = true;
    // The value holds the name and the identifier, so the column stands for both lines of text on
    // the card. A missing name becomes an empty string.
    name.getValue = typed_table::valueOf<SelectAppsRow>([](const SelectAppsRow& r) {
        return TableValue(
            std::vector<TableValue>{TableValue(r.app.name.value_or(QString())), TableValue(r.app.identifier)});
    });
    columns.push_back(std::move(name));
    if (platform() == PlatformEnum::ANDROID) {
        CellWidget category;
        category.columnName = loc(u"category"_s);
        category.filterType = FilterTypeEnum::ENUM;
        category.getValue = typed_table::valueOf<SelectAppsRow>([](const SelectAppsRow& r) { return r.categoryName; });
        columns.push_back(std::move(category));
    }
    CellWidget devices;
    devices.columnName = loc(u"devices"_s, u"page_devices"_s);
    devices.filterType = FilterTypeEnum::ENUM;
    // One value per device, not one joined text, so that an application on two devices carries
    // both names separately.
    devices.getValue = typed_table::valueOf<SelectAppsRow>([](const SelectAppsRow& r) {
        std::vector<TableValue> names;
        for (const QString& device : r.deviceNames) names.emplace_back(device);
        return TableValue(std::move(names));
    });
    columns.push_back(std::move(devices));
    settings.engine.columns = std::move(columns);
    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"app_"_s + selectAppsRow(rows, row).app.identifier;
    };
    settings.mobileCardCells = [](const TableRows&, int) {
        // The card is painted by the wrapper; the lines only give it its height.
        return std::vector<std::vector<CardCell>>(kCardLines, std::vector<CardCell>{CardCell{}});
    };
    settings.rowWrapper = [this](QPainter& painter, const QRect& rect, const TableRows& rows, int row) {
        paintCard(painter, rect, selectAppsRow(rows, row));
    };
    // table_ is null up to this point, which is why rowAtIndex(), toggleApp() and eventFilter()
    // test it.
    table_ = new AdvancedTableWidget(std::move(settings), dependencies_.table, this);
    column_->addWidget(table_, 1);
    QAbstractItemView& view = table_->rowsView();
    view.installEventFilter(this);
    view.viewport()->installEventFilter(this);
}

// Shows or hides the three notices from loaded_, failedDevice_ and missingApps_. It has to be
// called after any change to these, as nothing else updates the notices.
void SelectAppsDialog::refreshBanner() {
    loading_->setVisible(!loaded_);
    failedBox_->setVisible(failedDevice_.has_value());
    if (failedDevice_) failedText_->setText(StringExtensions::inject(loc(u"apps_read_failed"_s), *failedDevice_));
    missingBox_->setVisible(!missingApps_.empty());
    QStringList names;
    for (const AppIdentifier& app : missingApps_) names.append(selectAppsDisplayName(app));
    missingText_->setText(loc(u"app_not_found_warning_1"_s) + u" "_s + names.join(u", "_s) + u" "_s +
                          loc(u"app_not_found_warning_2"_s));
}

// paintCard() draws the edit mark here and eventFilter() tests clicks against it, so both must
// pass the full row rectangle. A row of 600 by 72 at the origin has a card from 12 to 587 and
// gives a 32-pixel square at x 543, y 19.
QRect SelectAppsDialog::editRect(const QRect& rowRect) {
    const QRect card = rowRect.adjusted(12, 6, -12, -6);
    return QRect(card.right() - 44, card.center().y() - 16, 32, 32);
}

void SelectAppsDialog::paintCard(QPainter& painter, const QRect& rect, const SelectAppsRow& row) const {
    painter.save();
    const QRect card = rect.adjusted(12, 6, -12, -6);
    int x = card.left() + 12;
    const int middle = card.center().y();

    // The tick comes from selectedIds_ and not from the row, so a repaint is enough to show a
    // change.
    QStyleOptionButton box;
    box.rect = QRect(x, middle - 10, 20, 20);
    box.state =
        QStyle::State_Enabled | (selectedIds_.contains(row.app.identifier) ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, nullptr);
    x += 32;

    if (platform() == PlatformEnum::ANDROID) {
        painter.setFont(MaterialIcons::font(40));
        painter.setPen(KitColors::kSecondaryGreen);
        painter.drawText(QRect(x, middle - 20, 40, 40), Qt::AlignCenter, MaterialIcons::glyph(kSelectAppsAndroidGlyph));
        x += 48;
    }

    // `right` is the limit for the texts. It moves left past the edit mark and then past the
    // device names, and what remains between x and it goes to the name and the identifier.
    int right = card.right() - 12;
    if (row.manual) {
        const QRect edit = editRect(rect);
        painter.setFont(MaterialIcons::font(22));
        painter.setPen(KitColors::kRowAction);
        painter.drawText(edit, Qt::AlignCenter, MaterialIcons::glyph(kSelectAppsEditGlyph));
        right = edit.left() - 8;
    }
    if (row.knownCategory || !row.deviceNames.isEmpty()) {
        painter.setFont(KitFonts::regular(12));
        // Measured with the font as the painter draws it.
        const QFontMetrics metrics = painter.fontMetrics();
        int width = 0;
        for (const QString& device : row.deviceNames) width = std::max(width, metrics.horizontalAdvance(device) + 2);
        if (row.knownCategory) width = std::max(width, metrics.horizontalAdvance(row.categoryName) + 12);
        // The widest line sets the width of the block, limited to a third of the card so that long
        // device names cannot crowd out the application's name. On a card 576 wide the limit is
        // 192, and longer texts are elided.
        width = std::min(width, card.width() / 3);
        const int lines = int(row.deviceNames.size()) + (row.knownCategory ? 1 : 0);
        const int lineHeight = metrics.height() + 2;
        // Centres the block on the card. A badge and two devices at a line height of 16 make 48
        // pixels, so the block starts 24 above the middle.
        int y = middle - lines * lineHeight / 2;
        if (row.knownCategory) {
            const QRect badge(right - width, y, width, lineHeight);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(KitColors::kText);
            painter.drawRoundedRect(badge, 4, 4);
            painter.setPen(KitColors::kOnColour);
            painter.drawText(badge, Qt::AlignCenter, metrics.elidedText(row.categoryName, Qt::ElideRight, width - 8));
            y += lineHeight;
        }
        painter.setPen(KitColors::kTextSecondary);
        for (const QString& device : row.deviceNames) {
            painter.drawText(QRect(right - width, y, width, lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                             metrics.elidedText(device, Qt::ElideRight, width));
            y += lineHeight;
        }
        right -= width + 12;
    }

    // On a very narrow card the limit can lie left of x; the width is then 0 instead of negative.
    const int textWidth = std::max(0, right - x);
    painter.setFont(KitFonts::bold(16));
    painter.setPen(KitColors::kText);
    painter.drawText(QRect(x, middle - 22, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(selectAppsDisplayName(row.app), Qt::ElideRight, textWidth));
    painter.setFont(KitFonts::regular(12));
    painter.setPen(KitColors::kTextSecondary);
    painter.drawText(QRect(x, middle + 2, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(row.app.identifier, Qt::ElideRight, textWidth));
    painter.restore();
}

// Goes from a line of the view through the table's own row mapping to the published row, as the
// two differ once the table filters or sorts. The pointer refers to the model's current list, so
// it must not be kept across a publish().
const SelectAppsRow* SelectAppsDialog::rowAtIndex(const QModelIndex& index) const {
    if (!index.isValid() || !table_) return nullptr;
    const AdvancedTableModel& model = table_->model();
    if (!model.list()) return nullptr;
    return &selectAppsRow(*model.list(), model.rowIndex(index.row()));
}

void SelectAppsDialog::toggleRow(const QModelIndex& index) {
    // toggleApp() receives a reference into the table's rows. That works because it publishes
    // nothing, so the rows are not replaced while it runs.
    if (const SelectAppsRow* row = rowAtIndex(index)) toggleApp(row->app, !selectedIds_.contains(row->app.identifier));
}

void SelectAppsDialog::toggleApp(const AppIdentifier& app, bool selected) {
    // Asking for the state an application already has changes nothing. This also prevents a second
    // entry in selectedApps_, which the set would not show.
    if (selected == selectedIds_.contains(app.identifier)) return;
    if (selected) {
        selectedIds_.insert(app.identifier);
        selectedApps_.push_back(app);
    } else {
        selectedIds_.remove(app.identifier);
        std::erase_if(selectedApps_, [&app](const AppIdentifier& a) { return a.identifier == app.identifier; });
    }
    // The rows stay where they are; only their ticks change.
    if (table_) table_->rowsView().viewport()->update();
}

// Takes the missing applications out of the selection and hides the banner. The dialog's answer
// changes, but the rows are not published again.
void SelectAppsDialog::removeMissing() {
    QSet<QString> missing;
    for (const AppIdentifier& app : missingApps_) missing.insert(app.identifier);
    for (const QString& id : missing) selectedIds_.remove(id);
    std::erase_if(selectedApps_, [&missing](const AppIdentifier& a) { return missing.contains(a.identifier); });
    missingApps_.clear();
    refreshBanner();
}

bool SelectAppsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (!table_) return DialogFrame::eventFilter(watched, event);
    QAbstractItemView& view = table_->rowsView();
    if (watched == view.viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons are left to the view, as is a release that hits no row.
        if (mouse->button() != Qt::LeftButton) return false;
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = view.indexAt(at);
        const SelectAppsRow* row = rowAtIndex(index);
        if (!row) return false;
        // Makes the clicked row the current one, so Space and F2 then act on it.
        view.setCurrentIndex(index);
        // The edit area counts only on manual rows. On the others nothing is drawn there, and a
        // click in that place ticks the row.
        if (row->manual && editRect(view.visualRect(index)).contains(at))
            editManualApp(row->app.identifier);
        else
            toggleRow(index);
        return true;
    }
    if (watched == view.viewport() && event->type() == QEvent::ToolTip) {
        // The identifier in full, as the card may cut it.
        auto* help = static_cast<QHelpEvent*>(event);
        if (const SelectAppsRow* row = rowAtIndex(view.indexAt(help->pos())))
            QToolTip::showText(help->globalPos(), row->app.identifier, view.viewport());
        return true;
    }
    if (watched == &view && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            toggleRow(view.currentIndex());
            return true;
        }
        // The key is consumed on installed rows as well, where it has no effect, so the view does
        // not act on it.
        if (key->key() == Qt::Key_F2) {
            if (const SelectAppsRow* row = rowAtIndex(view.currentIndex()); row && row->manual)
                editManualApp(row->app.identifier);
            return true;
        }
        // Enter hands over to submit() and does not tick the row; Space does that here.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            submit();
            return true;
        }
    }
    return DialogFrame::eventFilter(watched, event);
}

void SelectAppsDialog::editManualApp(const std::optional<QString>& identifier) {
    const std::optional<PlatformEnum> dialogPlatform = platform();
    if (!dialogPlatform) return;  // callers open the picker for a platform with devices only
    std::optional<ManualApp> app;
    if (identifier) {
        // The dialog edits a copy. manualApps_ stays as it is until applyEdit() runs with the
        // saved result, so a cancel has nothing to undo. An identifier no longer in the list opens
        // nothing.
        for (const ManualApp& manual : manualApps_)
            if (manual.identifier == *identifier) app = ManualApp{manual.identifier, manual.name, QString()};
        if (!app) return;
    }
    // The two functions below are handed to another dialog and may be called when this one is
    // gone. The guarded pointer is then null, and they answer false.
    QPointer<SelectAppsDialog> self(this);
    ManualAppEditDialog::DeleteAction onDelete = [self, identifier]() -> QCoro::Task<bool> {
        if (!identifier || !self) co_return false;
        auto confirming = self->confirmDeleteApp(*identifier);
        co_return co_await std::move(confirming);
    };
    ManualAppEditDialog::DuplicateTest isDuplicate = [self, identifier](const ManualApp& candidate) {
        if (!self) return false;
        // An application is not a duplicate of itself. While "a.exe" is edited, "a.exe" passes,
        // but "b.exe" is refused if it is already in the manual list or installed on a device.
        if (identifier && candidate.identifier == *identifier) return false;
        if (self->isManual(candidate.identifier)) return true;
        return std::any_of(self->installed_.begin(), self->installed_.end(),
                           [&candidate](const AppIdentifier& a) { return a.identifier == candidate.identifier; });
    };
    // A cancel and a finished deletion both come back without a value, so applyEdit() does not
    // run. After a deletion confirmDeleteApp() has already updated the list.
    guarded(this, ManualAppEditDialog::open(this, app, *dialogPlatform, std::move(onDelete), std::move(isDuplicate)),
            [this, identifier](std::optional<ManualApp> edited) {
                if (edited) applyEdit(identifier, *edited);
            });
}

void SelectAppsDialog::applyEdit(const std::optional<QString>& editedIdentifier, const ManualApp& app) {
    // The old entry is removed by the identifier it had when the dialog opened, since the edited
    // copy may carry another one. For a new application there is nothing to remove.
    if (editedIdentifier)
        std::erase_if(manualApps_, [&](const ManualApp& m) { return m.identifier == *editedIdentifier; });
    manualApps_.push_back(app);
    // Asks only for an identifier that has no information yet. The publish() below does not wait
    // for it, so the row may first show without a category and gain it later.
    if (platform() == PlatformEnum::ANDROID && androidInfos_.find(app.identifier) == androidInfos_.end())
        loadAndroidInfos({app.identifier});
    publish();
}

// The identifier is taken by value because the coroutine needs it after the wait, when the
// caller's string may no longer exist.
QCoro::Task<bool> SelectAppsDialog::confirmDeleteApp(QString identifier) {
    QPointer<SelectAppsDialog> self(this);
    auto* dialog = new MobileConfirmDialog(
        {.title = loc(u"delete_manual_app_confirm_title"_s), .submitType = ConfirmDialogSubmitType::DELETE});
    auto confirming = MobileConfirmDialog::showConfirmDialog(this, dialog, nullptr);
    const bool confirmed = co_await std::move(confirming);
    // The dialog can be closed while the question is open. Members are therefore reached through
    // the guarded pointer after the wait, and a vanished dialog counts as "not deleted".
    if (!confirmed || !self) co_return false;
    // Both halves of the selection and the manual list lose the identifier before publish() builds
    // the rows. If a device reports the same identifier, its row stays in place, now as an
    // installed application without a tick.
    self->selectedIds_.remove(identifier);
    std::erase_if(self->selectedApps_, [&identifier](const AppIdentifier& a) { return a.identifier == identifier; });
    std::erase_if(self->manualApps_, [&identifier](const ManualApp& m) { return m.identifier == identifier; });
    self->publish();
    co_return true;
}
