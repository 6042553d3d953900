/*
 * Builds the testing page and the automation tables inside it. makeTestingPage creates the view
 * from testingView, whose makeTable callback builds a table per collection name through
 * automationTable. Each table's actions go to an AutomationService made for that collection, while
 * the automation switch is read from and written to the app preferences.
 */
#include "app/root/testing_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/automation_service.h"
#include "app/services/log_service.h"
#include "app/services/time_service.h"
#include "app/utils/file_helpers.h"
#include "app/widget/overlay/blurred_popup.h"

using namespace Qt::StringLiterals;

AutomationEditTable::Dependencies TestingRoutes::automationTable(GlobalsProvider& container,
                                                                 const QString& collectionName) {
    // Each lambda below holds a share of this service, so it lives until the last of them is
    // destroyed, and no one else has to own it. Two tables get two separate services.
    auto service =
        std::make_shared<AutomationService>(container.firestoreProvider(), container.logService(), collectionName);
    return {
        .collectionName = collectionName,
        .automationStream = [service](AutomationEditTable::TestsCallback onTests)
            -> std::optional<platform::Subscription> {
            return service->automationStream(
                [onTests = std::move(onTests)](const record_query::Records<AutomationTest>& tests) { onTests(tests); });
        },
        .add = [service](platform::ValueMap fields) { return service->add(std::move(fields)); },
        .update = [service](QString id, platform::ValueMap fields) { return service->update(std::move(id), std::move(fields)); },
        .remove = [service](QString id) { return service->remove(std::move(id)); },
        .changeStatus = [service](std::optional<AutomationTestStatus> status,
                                  const QString& id) { service->changeStatus(status, id); },
        .toggleRunOnCi = [service](bool value, const QString& id) { service->toggleRunOnCi(value, id); },
        .uploadToDb =
            [service](std::function<void()> onFailure, std::function<void()> onSuccess) {
                // The chooser opens; what is chosen is not read in this build.
                (void)chooseOpenFile(u"JSON (*.json)"_s);
                return service->uploadToDb(onFailure, onSuccess);
            },
        .nowMillis = [] { return TimeService::now().millisecondsSinceEpoch(); },
        .showDialog = [](QWidget* from, QWidget* dialog) -> QCoro::Task<bool> {
            auto showing = PopupStack::showInPopup(from, dialog);
            const BlurredPopup::Result result = co_await std::move(showing);
            // True needs both a result and a value that reads as true; a dialog closed without a
            // result counts as false, the same as a refusal.
            co_return result && result->toBool();
        },
        .table = ScreenRoutes::dataTable(container),
    };
}

TestingView::Dependencies TestingRoutes::testingView(GlobalsProvider& container,
                                                     const std::optional<QString>& testingTab) {
    AppSharedPreferences& preferences = container.appSharedPreferences();
    // Tables are made later, whenever the view asks for one, so the container behind this pointer
    // must outlive the view.
    GlobalsProvider* provider = &container;
    return {
        .automationEnabled = [&preferences] { return preferences.isAutomationEnabled(); },
        .setAutomation =
            [&preferences](bool enabled) {
                // The result is dropped, so the view isn't told whether the new setting was
                // stored.
                auto storing = preferences.setAutomation(enabled);
                (void)storing;
            },
        .makeTable = [provider](const QString& collection, QWidget* parent) -> QWidget* {
            return new AutomationEditTable(automationTable(*provider, collection), parent);
        },
        .initialTab = TestingView::tabOf(testingTab, 2),
    };
}

QWidget* TestingRoutes::makeTestingPage(GlobalsProvider& container, QWidget* parent) {
    // This two-argument overload has exactly the PageFactory type that the staff page table
    // stores. A default argument on the longer one would not do, as defaults are not part of a
    // function pointer's type.
    return makeTestingPage(container, parent, std::nullopt);
}

QWidget* TestingRoutes::makeTestingPage(GlobalsProvider& container, QWidget* parent,
                                        const std::optional<QString>& testingTab) {
    return new TestingView(testingView(container, testingTab), parent);
}
