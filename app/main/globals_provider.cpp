#include "app/main/globals_provider.h"

#include "app/services/app_shared_preferences.h"
#include "app/services/calendar_service.h"
#include "app/services/firebase_auth_provider.h"
#include "app/services/firebase_storage_provider.h"
#include "app/services/firestore_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/localisation_service_new.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "app/services/translate_service.h"

#include <QStackedLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

GlobalsProvider::GlobalsProvider(LocalisationServiceNew& localisation, LogService& log,
                                 const platform::BackendClients& clients, QWidget* child, QWidget* parent)
    : QWidget(parent), localisation_(localisation), log_(log), clients_(clients) {
    setObjectName(u"globalsProvider"_s);
    setLayoutDirection(Qt::LeftToRight);
    setLocale(QLocale(QLocale::English));
    // The child and, above it, the toast layer share the whole area.
    auto* layout = new QStackedLayout(this);
    layout->setStackingMode(QStackedLayout::StackAll);
    toastOverlay_ = new QWidget(this);
    toastOverlay_->setObjectName(u"appToastOverlayKey"_s);
    toastOverlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(toastOverlay_);
    if (child) layout->addWidget(child);
    toastOverlay_->raise();
}

GlobalsProvider::~GlobalsProvider() {
    for (auto row = made_.rbegin(); row != made_.rend(); ++row) {
        Slot& slot = slots_[*row];
        if (slot.destroy) slot.destroy(slot.object);
        slot = {};
    }
}

GlobalsProvider& GlobalsProvider::of(const QWidget* context) {
    for (const QWidget* widget = context; widget; widget = widget->parentWidget())
        if (auto* provider = qobject_cast<GlobalsProvider*>(const_cast<QWidget*>(widget))) return *provider;
    throw std::logic_error("No service container above this widget");
}

void GlobalsProvider::checkOrder(std::size_t row) const {
    if (!creating_.empty() && row >= creating_.back())
        throw std::logic_error("A service may only look up services made before it (row " + std::to_string(row) +
                               " looked up while making row " + std::to_string(creating_.back()) + ")");
}

template <typename Service, typename Make>
Service& GlobalsProvider::provide(std::size_t row, Make make) {
    checkOrder(row);
    Slot& slot = slots_[row];
    if (!slot.object) {
        creating_.push_back(row);
        struct Pop {
            std::vector<std::size_t>& rows;
            ~Pop() { rows.pop_back(); }
        } pop{creating_};
        auto made = make();  // a constructor that throws leaves the row empty
        if constexpr (std::is_pointer_v<decltype(made)>) {
            slot = {made, nullptr};  // not owned: a process-wide instance or the container's own
        } else {
            slot = {made.release(), [](void* object) { delete static_cast<Service*>(object); }};
        }
        made_.push_back(row);
    }
    return *static_cast<Service*>(slot.object);
}

AppSharedPreferences& GlobalsProvider::appSharedPreferences() {
    return provide<AppSharedPreferences>(1, [] { return &AppSharedPreferences::instance(); });
}

LocalisationServiceNew& GlobalsProvider::localisationServiceNew() {
    return provide<LocalisationServiceNew>(4, [this] { return &localisation_; });
}

FirestoreProvider& GlobalsProvider::firestoreProvider() {
    return provide<FirestoreProvider>(5, [this] { return std::make_unique<FirestoreProvider>(*clients_.documents); });
}

FirebaseAuthProvider& GlobalsProvider::firebaseAuthProvider() {
    return provide<FirebaseAuthProvider>(7, [this] { return std::make_unique<FirebaseAuthProvider>(*clients_.auth); });
}

FirebaseStorageProvider& GlobalsProvider::firebaseStorageProvider() {
    return provide<FirebaseStorageProvider>(
        8, [this] { return std::make_unique<FirebaseStorageProvider>(*clients_.storage); });
}

LogService& GlobalsProvider::logService() {
    return provide<LogService>(10, [this] { return &log_; });
}

TimeService& GlobalsProvider::timeService() {
    return provide<TimeService>(11, [this] { return std::make_unique<TimeService>(appSharedPreferences()); });
}

GlobalDataHolder& GlobalsProvider::globalDataHolder() {
    return provide<GlobalDataHolder>(
        18, [this] { return std::make_unique<GlobalDataHolder>(timeService(), appSharedPreferences()); });
}

TranslateService& GlobalsProvider::translateService() {
    return provide<TranslateService>(19, [] { return std::make_unique<TranslateService>(); });
}

CalendarService& GlobalsProvider::calendarService() {
    return provide<CalendarService>(38, [] { return std::make_unique<CalendarService>(); });
}
