#pragma once

#include "platform/embedding/backend_clients.h"

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class AppSharedPreferences;
class CalendarService;
class FirebaseAuthProvider;
class FirebaseStorageProvider;
class FirestoreProvider;
class GlobalDataHolder;
class LocalisationServiceNew;
class LogService;
class TimeService;
class TranslateService;

// The service container: the outermost widget of the application, holding one
// instance of every service. A service is made at its first lookup and lives as long
// as the container; it may look up only services that stand before it in the fixed
// order (the row numbers below), so the order is the dependency order. Services are
// destroyed in the reverse order of their making.
class GlobalsProvider : public QWidget {
    Q_OBJECT
public:
    GlobalsProvider(LocalisationServiceNew& localisation, LogService& log, const platform::BackendClients& clients,
                    QWidget* child = nullptr, QWidget* parent = nullptr);
    ~GlobalsProvider() override;

    // The container above a widget; a programming error when there is none.
    static GlobalsProvider& of(const QWidget* context);

    // The layer above every route and dialog that top-of-window toasts go into.
    QWidget* toastOverlay() const { return toastOverlay_; }

    AppSharedPreferences& appSharedPreferences();        // 1
    LocalisationServiceNew& localisationServiceNew();    // 4
    FirestoreProvider& firestoreProvider();              // 5
    FirebaseAuthProvider& firebaseAuthProvider();        // 7
    FirebaseStorageProvider& firebaseStorageProvider();  // 8
    LogService& logService();                            // 10
    TimeService& timeService();                          // 11
    GlobalDataHolder& globalDataHolder();                // 18
    TranslateService& translateService();                // 19
    CalendarService& calendarService();                  // 38

private:
    struct Slot {
        void* object = nullptr;
        void (*destroy)(void*) = nullptr;
    };
    static constexpr std::size_t kRows = 70;

    template <typename Service, typename Make>
    Service& provide(std::size_t row, Make make);
    void checkOrder(std::size_t row) const;

    LocalisationServiceNew& localisation_;
    LogService& log_;
    platform::BackendClients clients_;
    QWidget* toastOverlay_ = nullptr;
    std::array<Slot, kRows> slots_{};
    std::vector<std::size_t> made_;      // rows in the order they were made
    std::vector<std::size_t> creating_;  // rows whose making is under way
};
