// The whole start road of a new family on a child's computer, as the program runs it:
// the App started through its library entry over a fresh embedded back end with the
// service's server side, the program's host with its real method handler on a private
// bus, one fake clock for both, and a person at the keyboard and mouse. It ends on the
// main page tracking the child, and a second run on the same folder gets there again.

#include "app/main/desktop_app_store.h"
#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/model/allowances.h"
#include "app/model/app_category.h"
#include "app/model/session.h"
#include "app/model/time_slot.h"
#include "app/model/user.h"
#include "app/root/desktop_root.h"
#include "app/root/mode_web_tab_routes.h"
#include "app/ui/app_categories/app_category_form.h"
#include "app/services/auth_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/mac_os_apps_blocker_service.h"
#include "app/services/selected_dependencies_service.h"
#include "app/services/tracking/tracking_service.h"
#include "host/apps/device_identity.h"
#include "host/linux_facilities.h"
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/quit/quit_gate.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/app_embedding.h"
#include "platform/embedding/device_preferences.h"
#include "platform/firestore/firestore.h"
#include "platform/firestore/write_batch.h"
#include "platform/preferences/async_preferences.h"
#include "platform/sinks/analytics_sink.h"
#include "platform/value/value_json.h"
#include "server/server.h"
#include "tests/app/services/family_records.h"
#include "tests/host/apps/probe_process.h"
#include "tests/host/support/private_bus.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/http_fetch.h"
#include "tests/support/manual_clock.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_support.h"
#include "app/ui/mobile_modes/mobile_mode_apps_tab.h"
#include "app/routing/openers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

extern "C" bool kestrova_app_start(const platform::AppEmbedding* embedding);

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

const QString kRoadEmail = u"ann@family.test"_s;
const QString kRoadPassword = u"Chosen-pass-1"_s;
const QString kRoadQuitPin = u"4321"_s;
const QString kRoadMiaPin = u"1357"_s;
const QString kRoadDeviceName = u"Mia's laptop"_s;

// One run of the program over a data folder, built and closed in the program's order:
// the back end opens first and closes last, the App lives in the window's area and goes
// with the window.
class RoadProgram {
public:
    struct Places {
        QString data;
        QString settings;      // holds no settings file: the App's built-in ones apply
        QString host;          // the host's shared and configuration folders
        QString applications;  // the test's own, so the host can end no program of the machine
        std::optional<platform::MailRelay> mailRelay;  // where the service's mails leave
    };

    RoadProgram(const Places& places, testing_support::ManualClock& clock, QDBusConnection bus)
        : backend_(places.data, clock) {
        backend_.setAuthOptions(testing_support::cheapAuthOptions());
        backend_.setMailRelay(places.mailRelay);
        if (!backend_.open()) return;
        server_ = std::make_unique<server::Server>(backend_);
        window_ = std::make_unique<MainWindow>();
        window_->resize(1366, 768);
        window_->show();
        facilities_ =
            std::make_unique<LinuxFacilities>(*window_, clock, bus, bus,
                                              LinuxFacilities::Places{.sharedFolder = places.host,
                                                                      .configFolder = places.host,
                                                                      .programPath = u"/usr/bin/kestrova"_s,
                                                                      .dataFolder = places.data,
                                                                      .applicationFolders = {places.applications}});
        handler_ = std::make_unique<NativeMethodsHandler>(hub_, *window_, gate_, facilities_->facilities());
        embedding_ = platform::AppEmbedding{.window = window_->appArea(),
                                            .channels = &hub_,
                                            .clients = backend_.clients(),
                                            .dataDirectory = places.data,
                                            .edition = u"desktop"_s,
                                            .arguments = {},
                                            .settingsFolders = QStringList{places.settings},
                                            .startProblem = [this](const QString& message, bool fatal) {
                                                if (fatal) startProblem_ = message;
                                            }};
        started_ = kestrova_app_start(&embedding_);
        container_ = window_->findChild<GlobalsProvider*>();
        if (!container_) return;
        // The sign-in's waits for the claims move the fake clock while the back end's
        // reaction gives a new user her family.
        container_->authService().setRetryDelay([this, &clock](std::chrono::milliseconds wait) -> QCoro::Task<void> {
            clock.advance(wait);
            testing_support::waitUntil([this] { return claimsReady(); }, 5000);
            co_return;
        });
    }
    ~RoadProgram() {
        // The App first, with the window it lives in; then the host, the server and the
        // back end.
        handler_.reset();
        facilities_.reset();
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server_.reset();
    }
    RoadProgram(const RoadProgram&) = delete;
    RoadProgram& operator=(const RoadProgram&) = delete;

    bool started() const { return started_ && container_ && !startProblem_; }
    std::optional<QString> startProblem() const { return startProblem_; }
    GlobalsProvider& app() { return *container_; }
    MainWindow& window() { return *window_; }
    server::Server& server() { return *server_; }
    platform::EmbeddedBackend& backend() { return backend_; }
    LinuxFacilities& host() { return *facilities_; }
    // Whether the App let the program end (the host's event loop would end here).
    bool quitAsked() const { return quitAsked_; }

    std::optional<QString> route() { return container_->navigationService().getCurrentRoute(); }

private:
    bool claimsReady() {
        const auto user = backend_.auth().currentUser();
        if (!user) return true;
        const auto record = backend_.authStore().userByUid(user->uid);
        return record && record->customClaims.find(u"account_id") != nullptr;
    }

    platform::EmbeddedBackend backend_;
    std::unique_ptr<server::Server> server_;
    platform::ChannelHub hub_;
    std::unique_ptr<MainWindow> window_;
    QuitGate gate_{[this] { quitAsked_ = true; }};
    std::unique_ptr<LinuxFacilities> facilities_;
    std::unique_ptr<NativeMethodsHandler> handler_;
    platform::AppEmbedding embedding_;
    GlobalsProvider* container_ = nullptr;
    bool started_ = false;
    bool quitAsked_ = false;
    std::optional<QString> startProblem_;
};

class StartRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::PrivateBus::instance().isRunning());
        ASSERT_TRUE(data.isValid() && settings.isValid() && hostFolder.isValid() && applications.isValid());
        ASSERT_TRUE(mailRelay.isListening());
    }
    void TearDown() override { program.reset(); }

    void startProgram() {
        program.reset();
        program = std::make_unique<RoadProgram>(
            RoadProgram::Places{data.path(), settings.path(), hostFolder.path(), applications.path(),
                                platform::MailRelay{u"127.0.0.1"_s, mailRelay.port(), platform::MailRelay::Security::None,
                                                    {}, {}, u"kestrova@family.test"_s}},
            clock,
            bus.connection());
        ASSERT_TRUE(program->started()) << program->startProblem().value_or(u"no container"_s).toStdString();
    }
    void closeProgram() { program.reset(); }

    QString route() { return program->route().value_or(QString()); }
    // Handles events (the back end's answers come on threads of their own) until the
    // App shows `expected`.
    bool reaches(const QString& expected) {
        return testing_support::waitUntil([&] { return route() == expected; });
    }
    ::testing::AssertionResult atRoute(const QString& expected) {
        if (reaches(expected)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "on " << route().toStdString() << " instead of " << expected.toStdString();
    }

    // The shown widget of that object name, waiting for it to appear.
    template <typename W = QWidget>
    W* shown(const QString& id) {
        W* found = nullptr;
        testing_support::waitUntil([&] {
            for (W* widget : program->window().findChildren<W*>(id))
                if (widget->isVisible()) {
                    found = widget;
                    return true;
                }
            return false;
        });
        return found;
    }
    void click(const QString& id) {
        QWidget* widget = shown(id);
        ASSERT_TRUE(widget) << "no " << id.toStdString() << " on " << route().toStdString() << [&] {
            std::string names;
            for (QWidget* w : program->window().findChildren<QWidget*>())
                if (w->isVisible() && w->objectName().startsWith(u"tid_"_s))
                    names += " " + w->objectName().toStdString();
            return names;
        }();
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // Types into the field as a person would: focus, select what is there, type over it.
    void typeInto(const QString& id, const QString& text) {
        auto* field = shown<QLineEdit>(id);
        ASSERT_TRUE(field) << "no field " << id.toStdString() << " on " << route().toStdString();
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    void pressKey(Qt::Key key) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused) << "nothing has the keyboard focus on " << route().toStdString();
        QTest::keyClick(focused, key);
    }

    QString accountId() {
        const auto id = program->app().globalDataHolder().accountId.currentValue();
        return id.value_or(QString());
    }
    platform::firestore::Firestore& store() { return *program->backend().serverFirestore(); }
    std::vector<platform::firestore::DocumentSnapshot> stored(const QString& collection) {
        auto snapshot = testing_support::run(store().collection(collection).get());
        return snapshot ? snapshot->docs() : std::vector<platform::firestore::DocumentSnapshot>{};
    }

    // ---- the stretches of the road ----

    // Sign-up with the e-mail address alone; the App moves on to the wizard.
    void signUp() {
        ASSERT_TRUE(atRoute(u"/auth"_s));
        click(u"tid_switch_to_sign_up"_s);
        typeInto(u"page_login::hint_email_text"_s, kRoadEmail);
        click(u"mobile_tutorial::account_sign_up"_s);
        ASSERT_TRUE(atRoute(u"/onboarding"_s));
    }

    // The link of the welcome mail the relay received, used in a browser: the page, its
    // check, the new password.
    void choosePasswordThroughTheMailedLink() {
        QString link;
        ASSERT_TRUE(testing_support::waitUntil([&] {
            for (const auto& mail : mailRelay.mails())
                if (mail.recipients.contains(kRoadEmail)) {
                    const auto found = QRegularExpression(u"https?://\\S+/__/auth/action\\?\\S+"_s).match(mail.text());
                    if (found.hasMatch()) link = found.captured(0);
                }
            return !link.isEmpty();
        })) << "no set-password link mailed to "
            << kRoadEmail.toStdString();
        const QUrl url(link);
        const QString code = QUrlQuery(url).queryItemValue(u"oobCode"_s);
        ASSERT_EQ(QUrlQuery(url).queryItemValue(u"mode"_s), u"resetPassword"_s);
        ASSERT_FALSE(code.isEmpty());

        const auto page = testing_support::fetch("GET", url);
        ASSERT_EQ(page.status, 200);
        EXPECT_TRUE(page.contentType.startsWith("text/html"));
        const QList<QPair<QByteArray, QByteArray>> json{{"Content-Type", "application/json; charset=UTF-8"}};
        const QUrl api = url.resolved(QUrl(u"/__/pages/api/"_s));
        const auto checked = testing_support::fetch("POST", api.resolved(QUrl(u"action_check"_s)),
                                                    platform::toJson(Value(ValueMap{{u"oobCode"_s, code}})), json);
        ASSERT_EQ(checked.status, 200) << checked.body.toStdString();
        const auto reset = testing_support::fetch(
            "POST", api.resolved(QUrl(u"action_reset"_s)),
            platform::toJson(Value(ValueMap{{u"oobCode"_s, code}, {u"password"_s, kRoadPassword}})), json);
        ASSERT_EQ(reset.status, 200) << reset.body.toStdString();
        EXPECT_TRUE(testing_support::run(program->backend().authStore().verifyPassword(kRoadEmail, kRoadPassword)));
    }

    int analyticsCount(const QString& name) {
        int count = 0;
        for (const ValueMap& event : program->backend().analytics().events())
            count += event.value(u"name") == Value(name);
        return count;
    }
    // The wizard's Next on a step, which shows the step after it (its analytics event).
    void nextStep(const QString& shownNext, bool byEnter = false) {
        const int before = analyticsCount(shownNext);
        if (byEnter)
            pressKey(Qt::Key_Return);
        else
            click(u"page_login::next_button"_s);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(testing_support::waitUntil([&] { return analyticsCount(shownNext) > before; }))
            << "Next did not show " << shownNext.toStdString();
    }

    // Picks the entry of that text from the list as a person does: opens it (Alt+Down: a
    // click would open it too, but the list then ignores a second click for a moment of
    // real time) and clicks the entry.
    void chooseFrom(QComboBox* list, const QString& text) {
        ASSERT_TRUE(list);
        const int row = list->findText(text);
        ASSERT_GE(row, 0) << "no " << text.toStdString() << " in " << list->objectName().toStdString();
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(testing_support::waitUntil([&] { return view->isVisible(); })) << "the list did not open";
        const QModelIndex entry = view->model()->index(row, 0);
        view->scrollTo(entry);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
        ASSERT_TRUE(testing_support::waitUntil([&] { return !view->isVisible() && list->currentIndex() == row; }));
        // A desktop's window manager gives the window back its focus when the list closes;
        // the offscreen platform leaves that to the program.
        QWidget* window = list->window();
        window->activateWindow();
        ASSERT_TRUE(testing_support::waitUntil([&] { return window->isActiveWindow(); }));
    }
    // The list of that name on the visible card (a widget named from `cardPrefix`) that
    // holds `within`.
    QComboBox* listOnCard(QWidget* within, const QString& cardPrefix, const QString& id) {
        QWidget* card = within;
        while (card && !card->objectName().startsWith(cardPrefix)) card = card->parentWidget();
        return card ? card->findChild<QComboBox*>(id) : nullptr;
    }

    // Two children: Mia, 6, and her brother Leo, 10, the oldest age the wizard offers.
    void addTheChildren() {
        typeInto(u"page_login::prefill_child_name_hint"_s, u"Mia"_s);
        auto* mia = shown<QLineEdit>(u"page_login::prefill_child_name_hint"_s);
        chooseFrom(listOnCard(mia, u"tid_child_card_"_s, u"page_login::age"_s), u"6"_s);
        if (HasFatalFailure()) return;
        click(u"page_login::add_child_btn"_s);
        QLineEdit* leo = nullptr;
        ASSERT_TRUE(testing_support::waitUntil([&] {
            for (auto* field : program->window().findChildren<QLineEdit*>(u"page_login::prefill_child_name_hint"_s))
                if (field->isVisible() && field->text().isEmpty()) leo = field;
            return leo != nullptr;
        })) << "no card for a second child";
        chooseFrom(listOnCard(leo, u"tid_child_card_"_s, u"page_login::age"_s), u"10"_s);
        if (HasFatalFailure()) return;
        leo->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(leo, u"Leo"_s);
    }

    // Each child's first activity, from the catalogue the family was given at sign-up.
    void chooseStarterActivities() {
        for (const auto& [child, activity] :
             {std::pair(u"Mia"_s, u"Make your bed"_s), std::pair(u"Leo"_s, u"Practise a times table"_s)}) {
            QLabel* title = nullptr;
            ASSERT_TRUE(testing_support::waitUntil([&] {
                for (auto* label : program->window().findChildren<QLabel*>(u"page_login::assign_activity_to_label"_s))
                    if (label->isVisible() && label->text().contains(child)) title = label;
                return title != nullptr;
            })) << "no activity card for "
                << child.toStdString();
            chooseFrom(listOnCard(title, u"tid_activity_card_"_s, u"tid_dropdown_select_activity"_s), activity);
            if (HasFatalFailure()) return;
        }
    }

    // The wizard: the parent's names, two children and an activity for each, every other
    // step as it comes; the last Next builds the family and hands over to the post-login
    // check.
    void onboard() {
        ASSERT_TRUE(atRoute(u"/onboarding"_s));
        ASSERT_TRUE(shown(u"page_login::next_button"_s));
        nextStep(u"ONBOARDING_DETAILS"_s);
        typeInto(u"page_login::your_name_suggestion"_s, u"Ann"_s);
        typeInto(u"page_login::your_surname_suggestion"_s, u"Berg"_s);
        nextStep(u"ONBOARDING_INTRO_KIDS"_s, true);
        nextStep(u"ONBOARDING_KIDS"_s);
        addTheChildren();
        if (HasFatalFailure()) return;
        nextStep(u"ONBOARDING_ACTIVITIES"_s, true);
        chooseStarterActivities();
        if (HasFatalFailure()) return;
        nextStep(u"ONBOARDING_TESTIMONIALS"_s);
        nextStep(u"ONBOARDING_COMPARABLE_PRODUCTS"_s);
        if (HasFatalFailure()) return;
        click(u"page_login::next_button"_s);
        ASSERT_TRUE(testing_support::waitUntil([&] { return analyticsCount(u"ONBOARDING_FINISHED"_s) == 1; }))
            << "the wizard's last Next built no family";
        ASSERT_TRUE(testing_support::waitUntil([&] { return route() != u"/onboarding"_s; }));

        const auto account = testing_support::run(store().doc(u"accounts/"_s + accountId()).get());
        ASSERT_TRUE(account && account->exists());
        EXPECT_EQ(account->data().value(u"autoGenerated"), Value(false));
        const auto avatars = stored(u"accounts/"_s + accountId() + u"/avatars"_s);
        ASSERT_EQ(avatars.size(), 2u);
        // Each child's user keeps the activity chosen for the child.
        std::map<QString, Value> chosen;
        for (const auto& avatar : avatars) {
            const QString name = avatar.data().value(u"name").toString();
            const QString userId = avatar.data().value(u"userId").toString();
            const auto user = testing_support::run(store().doc(u"users/"_s + userId).get());
            ASSERT_TRUE(user && user->exists()) << name.toStdString();
            const platform::ValueMap* metadata = user->data().value(u"metadata").asMap();
            chosen[name] = metadata ? metadata->value(u"onboardingTemplateIds") : Value();
            if (name == u"Mia"_s) {
                miaAvatarId = avatar.id();
                miaUserId = userId;
            }
        }
        EXPECT_EQ(chosen[u"Mia"_s], Value(platform::ValueList{Value(u"standard_make_bed"_s)}));
        EXPECT_EQ(chosen[u"Leo"_s], Value(platform::ValueList{Value(u"standard_times_tables"_s)}));
        ASSERT_FALSE(miaAvatarId.isEmpty());
    }

    // This computer becomes Mia's: its name, the quit PIN, used by a child only.
    void setUpTheComputer() {
        ASSERT_TRUE(atRoute(u"/mobile_setup_device"_s));
        typeInto(u"mobile_setup_device::device_name"_s, kRoadDeviceName);
        typeInto(u"page_device_view::device_quit_pin"_s, kRoadQuitPin);
        chooseOnlyChild();
        if (HasFatalFailure()) return;
        pressKey(Qt::Key_Return);
        ASSERT_TRUE(atRoute(u"/desktop_select_user"_s));

        const auto deviceId = program->app().globalDataHolder().deviceId.currentValue();
        ASSERT_TRUE(deviceId);
        std::optional<platform::firestore::DocumentSnapshot> device;
        ASSERT_TRUE(testing_support::waitUntil([&] {
            auto read = testing_support::run(store().doc(u"devices/"_s + *deviceId).get());
            if (read && read->exists()) device = *read;
            return device.has_value();
        })) << "no device record";
        const ValueMap& record = device->data();
        EXPECT_EQ(record.value(u"name"), Value(kRoadDeviceName));
        // The quit PIN is the back end's, kept only as a digest no App client reads.
        EXPECT_FALSE(record.contains(u"unlockPin"));
        const auto kept = testing_support::run(store().doc(u"device_unlock_pins/"_s + *deviceId).get());
        ASSERT_TRUE(kept && kept->exists()) << "no quit PIN kept";
        EXPECT_FALSE(kept->data().value(u"digest").toString().contains(kRoadQuitPin));
        EXPECT_EQ(record.value(u"deviceUsageType"), Value(u"ONLY_CHILD"_s));
        EXPECT_EQ(record.value(u"enableTimeTracking"), Value(true));
        EXPECT_EQ(record.value(u"accountIds"), Value(platform::ValueList{Value(accountId())}));
        // The select-user screen keeps the computer locked.
        EXPECT_TRUE(testing_support::waitUntil([&] { return program->host().lockScreen().isLocked(); }));
    }
    // From the quit PIN the Tab key reaches the chosen usage card ("only parents"), whose
    // right arrow chooses "only children".
    void chooseOnlyChild() {
        pressKey(Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        ASSERT_EQ(focused->objectName(), u"tid_usage_card_ONLY_PARENT"_s);
        QTest::keyClick(focused, Qt::Key_Right);
    }

    // The parent leaves the select-user screen by its log-out link, with the quit PIN.
    void logOutWithTheQuitPin() {
        ASSERT_TRUE(atRoute(u"/desktop_select_user"_s));
        click(u"global::log_out"_s);
        typeInto(u"page_login::set_pin_title"_s, kRoadQuitPin);
        click(u"tid_unlock_pin_dialog_submit"_s);
        ASSERT_TRUE(atRoute(u"/auth"_s));
        EXPECT_FALSE(program->backend().auth().currentUser());
    }

    // The parent signs in with the address and the password chosen on the mailed page:
    // this computer is known, nobody is chosen on it yet.
    void signInWithTheNewPassword() {
        ASSERT_TRUE(atRoute(u"/auth"_s));
        typeInto(u"page_login::hint_email_text"_s, kRoadEmail);
        typeInto(u"page_login::hint_password_text"_s, kRoadPassword);
        pressKey(Qt::Key_Return);
        ASSERT_TRUE(atRoute(u"/desktop_select_user"_s));
    }

    // Mia's PIN, as her settings will write it to her user.
    void giveMiaAPin() {
        ASSERT_FALSE(miaUserId.isEmpty());
        const auto encoded = User::encode(kRoadMiaPin);
        ASSERT_TRUE(encoded);
        ASSERT_TRUE(testing_support::run(store().doc(u"users/"_s + miaUserId).update(ValueMap{{u"pin"_s, *encoded}})));
    }

    // Mia is picked, proves it with her PIN after one wrong one, and picks her mode, the
    // family's starter mode: the computer's command processor selects her and opens the
    // main page.
    void pickMiaAndHerMode() {
        ASSERT_TRUE(atRoute(u"/desktop_select_user"_s));
        click(u"tid_user_"_s + miaAvatarId);
        QWidget* holder = shown(u"pin_validation"_s);
        ASSERT_TRUE(holder) << "no PIN pad";
        auto* pad = holder->findChild<QWidget*>(u"tid_pin_verify_view"_s);
        ASSERT_TRUE(pad);
        QTest::keyClicks(pad, u"0000"_s);
        QTest::keyClick(pad, Qt::Key_Return);
        testing_support::drainEvents();
        EXPECT_TRUE(holder->isVisible()) << "a wrong PIN let Mia in";
        QTest::keyClicks(pad, kRoadMiaPin);
        QTest::keyClick(pad, Qt::Key_Return);

        const auto modes = stored(u"accounts/"_s + accountId() + u"/profiles"_s);
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0].data().value(u"localizedName"), Value(u"modes_dialog::starter_mode_name"_s));
        click(u"tid_mode_"_s + modes[0].id());
        ASSERT_TRUE(atRoute(u"/main"_s));
    }

    // On the main page a session of Mia's is open, started with its Start action, and a
    // tick later its time is charged in the store.
    void expectMiaTracked() {
        ASSERT_TRUE(atRoute(u"/main"_s));
        TrackingService& tracking = program->app().trackingService();
        ASSERT_TRUE(testing_support::waitUntil([&] { return tracking.currentSession().has_value(); }))
            << "no session opened";
        const Session session = *tracking.currentSession();
        EXPECT_EQ(session.avatarId, miaAvatarId);
        // Her dashboard, and the supervisor that keeps her mode's applications closed.
        EXPECT_TRUE(shown(u"tid_child_dashboard"_s)) << "no child dashboard";
        EXPECT_TRUE(shown(u"tid_child_style_card_"_s + miaAvatarId)) << "no card of hers on it";
        MacOsAppsBlockerService* supervisor = program->app().macOsAppsBlockerServiceIfProvided();
        ASSERT_TRUE(supervisor);
        EXPECT_TRUE(supervisor->isSupervising());
        // A session may run: the host's screens are unlocked.
        EXPECT_TRUE(testing_support::waitUntil([&] { return !program->host().lockScreen().isLocked(); }));
        const QString sessions = u"accounts/"_s + accountId() + u"/sessions/"_s;
        ASSERT_TRUE(tracking.startActionId());
        ASSERT_TRUE(testing_support::waitUntil([&] {
            auto action = testing_support::run(
                store().doc(u"accounts/"_s + accountId() + u"/actions/"_s + *tracking.startActionId()).get());
            return action && action->exists() && action->data().value(u"action") == Value(u"Start"_s);
        })) << "no Start action stored";

        const qint64 tick = tracking.tickSeconds();
        clock.advance(std::chrono::seconds(tick));
        testing_support::run(tracking.tick());
        ASSERT_TRUE(testing_support::waitUntil([&] {
            auto stored = testing_support::run(store().doc(sessions + session.id).get());
            if (!stored || !stored->exists()) return false;
            const Session charged = Session::fromDocumentSnapshot(session.id, stored->data(), LogService::instance());
            return charged.secondsOnline >= double(tick);
        })) << "the tick was not charged in the store: "
            << [&] {
                   std::string all;
                   for (const auto& d : stored(u"accounts/"_s + accountId() + u"/sessions"_s))
                       all += d.id().toStdString() + " " + platform::toJson(Value(d.data())).toStdString() + "\n";
                   return all;
               }();
    }

    // The window's close button asks for the quit PIN; with it the App stops Mia's session
    // and lets the program end.
    void quitWithTheQuitPin() {
        const std::optional<Session> open = program->app().trackingService().currentSession();
        ASSERT_TRUE(open);
        program->window().close();
        typeInto(u"page_login::set_pin_title"_s, kRoadQuitPin);
        click(u"tid_unlock_pin_dialog_submit"_s);
        auto* root = program->window().findChild<DesktopRoot*>();
        ASSERT_TRUE(root && root->store());
        ASSERT_TRUE(testing_support::waitUntil([&] { return root->store()->isQuitScheduled(); }));
        clock.advance(std::chrono::milliseconds(DesktopAppStore::kQuitDelayMs));
        root->store()->quitWhenDue();
        ASSERT_TRUE(testing_support::waitUntil([&] { return program->quitAsked(); }));
        auto stopped =
            testing_support::run(store().doc(u"accounts/"_s + accountId() + u"/sessions/"_s + open->id).get());
        ASSERT_TRUE(stopped && stopped->exists());
        EXPECT_EQ(stopped->data().value(u"finished"), Value(true));
    }

    // From the first start to Mia tracked on this computer.
    void walkTheRoadToMiaTracked() {
        startProgram();
        signUp();
        if (HasFatalFailure()) return;
        onboard();
        if (HasFatalFailure()) return;
        // The post-login check finds this computer new and opens its set-up.
        setUpTheComputer();
        if (HasFatalFailure()) return;
        logOutWithTheQuitPin();
        if (HasFatalFailure()) return;
        choosePasswordThroughTheMailedLink();
        if (HasFatalFailure()) return;
        signInWithTheNewPassword();
        if (HasFatalFailure()) return;
        giveMiaAPin();
        if (HasFatalFailure()) return;
        pickMiaAndHerMode();
        if (HasFatalFailure()) return;
        expectMiaTracked();
    }

    QString miaAvatarId;
    QString miaUserId;
    testing_support::SmtpSink mailRelay;  // the relay the program's mails leave through
    std::unique_ptr<RoadProgram> program;
    testing_support::ManualClock clock{QDateTime(QDate(2031, 5, 6), QTime(10, 0), QTimeZone::utc())};
    QTemporaryDir data;
    QTemporaryDir settings;
    QTemporaryDir hostFolder;
    QTemporaryDir applications;
    testing_support::BusConnection bus;
};

// The password is chosen on the mailed page after the parent has logged out on this
// computer: choosing it ends every sign-in made before, and the wizard that the sign-up
// opened would be left without one.
TEST_F(StartRoad, ANewFamilyGetsFromTheFirstStartToAChildsTrackedComputerAndBackAfterARestart) {
    walkTheRoadToMiaTracked();
    if (HasFatalFailure()) return;
    quitWithTheQuitPin();
    if (HasFatalFailure()) return;
    closeProgram();

    // The same folder again: signed in, Mia chosen on this computer, tracked at once.
    startProgram();
    expectMiaTracked();
}

// A run that ends without stopping Mia's session (killed, a power cut) leaves it open in
// the store; the next run closes it where its last tick left it and charges Mia's new
// session in full.
TEST_F(StartRoad, ARunKilledWhileTrackingLeavesItsSessionClosedAndTheNextRunChargingInFull) {
    walkTheRoadToMiaTracked();
    if (HasFatalFailure()) return;
    const Session left = *program->app().trackingService().currentSession();
    closeProgram();  // no quit: the session is never stopped

    startProgram();
    expectMiaTracked();
    if (HasFatalFailure()) return;
    const QString path = u"accounts/"_s + accountId() + u"/sessions/"_s + left.id;
    ASSERT_TRUE(testing_support::waitUntil([&] {
        auto stored = testing_support::run(store().doc(path).get());
        return stored && stored->exists() && stored->data().value(u"finished") == Value(true);
    })) << "the session left open was not closed";
    auto stored = testing_support::run(store().doc(path).get());
    const Session closed = Session::fromDocumentSnapshot(left.id, stored->data(), LogService::instance());
    EXPECT_GE(closed.secondsOnline, double(program->app().trackingService().tickSeconds()));
}

// ---- A family's year on this computer ----------------------------------------------

// What the seeded folder holds for this computer's device record.
enum class YearDevice { OfTheFamily, Missing, OfAnotherFamily };

struct YearCase {
    const char* name;
    YearDevice device;
    bool memberOfTheSignIn;     // the family has a member whose sign-in this is
    QString route;              // where the start leads
    bool parentChosen = false;  // Ann (whose sign-in it is) is chosen on this computer, not Mia
};

void PrintTo(const YearCase& c, std::ostream* os) { *os << c.name; }

constexpr int kYearDays = 365;
constexpr int kYearSessionsADay = 8;

class StartRoadOverAYear : public StartRoad, public ::testing::WithParamInterface<YearCase> {
protected:
    // A year of a family as the seeding script leaves it, smaller: the family (a parent
    // and Mia, a mode, this computer) and a year of Mia's finished sessions (eight a day)
    // and daily summaries, about 3,300 documents; Mia signed in on this computer, with
    // her, her mode and the computer chosen in the preferences.
    void seedTheYear(const YearCase& c) {
        const std::optional<QString> computer = DeviceIdentity::readPlatformUuid();
        ASSERT_TRUE(computer) << "this machine has no /etc/machine-id";
        platform::EmbeddedBackend backend(data.path(), clock);
        backend.setAuthOptions(testing_support::cheapAuthOptions());
        ASSERT_TRUE(backend.open());
        const QString uid = u"g-mia"_s;
        ASSERT_TRUE(testing_support::run(backend.authStore().setEmailAndPassword(uid, kYearEmail, kYearPassword)));
        ASSERT_TRUE(backend.authStore().setCustomClaims(uid, ValueMap{{u"account_id"_s, kYearAccount}}));
        ASSERT_TRUE(testing_support::run(backend.auth().signInWithEmailAndPassword(kYearEmail, kYearPassword)));

        const QString account = u"accounts/"_s + kYearAccount;
        std::vector<std::pair<QString, ValueMap>> documents;
        documents.emplace_back(
            account,
            ValueMap{{u"accountManagers"_s, Value(platform::ValueList{})},
                     {u"activityTemplatesMap"_s, Value(ValueMap{})},
                     {u"featuresEnabled"_s, Value(platform::ValueList{})},
                     {u"googleIds"_s, Value(platform::ValueList{})},
                     {u"groupsMap"_s, Value(ValueMap{})},
                     {u"name"_s, u"Berg"_s},
                     {u"rateOptions"_s, Value(ValueMap{{u"gemsIntoOneMoney"_s, 3}, {u"tokensIntoOneGem"_s, 10}})},
                     {u"releaseGroup"_s, Value(platform::ValueList{})},
                     {u"verified"_s, true},
                     {u"autoGenerated"_s, false}});
        documents.emplace_back(account + u"/avatars/av-ann"_s,
                               family_records::avatar(u"Ann"_s, u"u-ann"_s, UserType::ACCOUNT_MANAGER));
        if (yearTrackable) {
            // Two hours a day for Mia, in a mode open all day to both: a session may start.
            AvatarFields mia;
            mia.name = u"Mia"_s;
            mia.userId = u"u-mia"_s;
            mia.userType = UserType::CHILD;
            mia.pointsObj = ActivityReward(0, 0, 0, 50);
            const Day twoHours(7200, 10800, 900);
            mia.allowances = Allowances(twoHours, twoHours, twoHours, twoHours, twoHours, twoHours, twoHours);
            documents.emplace_back(account + u"/avatars/av-mia"_s, *Avatar(mia).forRequest());
        } else {
            documents.emplace_back(account + u"/avatars/av-mia"_s,
                                   family_records::avatar(u"Mia"_s, u"u-mia"_s, UserType::CHILD, 50));
        }
        documents.emplace_back(u"users/u-ann"_s,
                               family_records::user(kYearAccount, c.parentChosen ? uid : u"g-ann"_s, u"av-ann"_s));
        documents.emplace_back(
            u"users/u-mia"_s,
            family_records::user(kYearAccount, c.memberOfTheSignIn && !c.parentChosen ? uid : u"g-other"_s,
                                 u"av-mia"_s));
        ProfileFields schoolFields;
        schoolFields.name = u"School"_s;
        if (yearTrackable) {
            schoolFields.linkedSmartIds = {u"avat_av-mia"_s, u"avat_av-ann"_s};
            const Day allDay(86400, 86400, 900);
            schoolFields.allowances = Allowances(allDay, allDay, allDay, allDay, allDay, allDay, allDay);
            schoolFields.timeSlots = {TimeSlot(TimeSlot::weekdayKeys(), u"00:00:00"_s, u"00:00:00"_s, u"all day"_s)};
        }
        // The mode blocks one application, listed in its own blocked category.
        schoolFields.simpleRestrictApps = yearBlockedApp.has_value();
        const ValueMap school = *Profile(schoolFields).forRequest();
        if (yearBlockedApp) {
            AppCategory blocked;
            blocked.id = u"m-school_blocked_apps"_s;
            blocked.name = u"Blocked"_s;
            blocked.macOSApps.push_back(AppIdentifier{*yearBlockedApp, *yearBlockedApp, std::nullopt});
            documents.emplace_back(account + u"/app_categories/m-school_blocked_apps"_s, blocked.forRequest());
        }
        documents.emplace_back(account + u"/profiles/m-school"_s, school);
        if (c.device != YearDevice::Missing) {
            DeviceFields device;
            device.name = u"Mia's laptop"_s;
            device.platform = u"darwin"_s;
            device.platformVersion = u"Linux"_s;
            device.accountIds = {c.device == YearDevice::OfTheFamily ? kYearAccount : u"another-family"_s};
            device.deviceUsageType = c.parentChosen ? DeviceUsageType::MIXED : DeviceUsageType::ONLY_CHILD;
            device.enableTimeTracking = true;
            device.unlockPin = kRoadQuitPin;
            documents.emplace_back(u"devices/"_s + *computer, *Device(device).forRequest());
        }
        const platform::Timestamp today = platform::Timestamp::fromDateTime(clock.now());
        for (int day = 1; day <= kYearDays; ++day)
            for (int n = 0; n < kYearSessionsADay; ++n) {
                Session session;
                session.avatarId = u"av-mia"_s;
                session.userId = u"u-mia"_s;
                session.deviceId = *computer;
                session.profileId = u"m-school"_s;
                session.createdAt = platform::Timestamp{today.seconds - day * 86400 + n * 1800, 0};
                session.updatedAt = platform::Timestamp{session.createdAt.seconds + 600, 0};
                session.secondsOnline = 600;
                session.finished = true;
                session.paid = true;
                documents.emplace_back(account + u"/sessions/y%1-%2"_s.arg(day).arg(n), *session.forRequest());
            }
        for (int day = 1; day <= kYearDays; ++day)
            documents.emplace_back(account + u"/dailysummary/y%1"_s.arg(day),
                                   ValueMap{{u"linkedSmartIds"_s, Value(platform::ValueList{Value(u"avat_av-mia"_s)})},
                                            {u"date"_s, platform::Timestamp{today.seconds - day * 86400, 0}},
                                            {u"countOfSessions"_s, kYearSessionsADay},
                                            {u"spentSeconds"_s, kYearSessionsADay * 600}});
        platform::firestore::Firestore& store = *backend.serverFirestore();
        constexpr std::size_t kYearBatch = 500;
        for (std::size_t from = 0; from < documents.size(); from += kYearBatch) {
            auto batch = store.batch();
            for (std::size_t i = from; i < std::min(documents.size(), from + kYearBatch); ++i)
                batch.set(store.doc(documents[i].first), documents[i].second);
            ASSERT_TRUE(testing_support::run(batch.commit()));
        }

        // The seeded folder names a device even where this computer's record is missing.
        const std::pair<QString, QString> chosen[] = {
            {u"account_id"_s, kYearAccount},
            {u"logged_account_id"_s, kYearAccount},
            {u"user_id"_s, c.parentChosen ? u"u-ann"_s : u"u-mia"_s},
            {u"avatar_id"_s, c.parentChosen ? u"av-ann"_s : u"av-mia"_s},
            {u"profile_id"_s, u"m-school"_s},
            {u"device_id"_s, c.device == YearDevice::OfTheFamily ? *computer : u"d0"_s}};
        for (const auto& [key, value] : chosen)
            ASSERT_TRUE(testing_support::run(backend.clients().preferences->async().set(key, Value(value))));
    }

    // An application Mia's mode blocks, when set.
    std::optional<QString> yearBlockedApp;
    // Mia's allowance and her mode let a session start.
    bool yearTrackable = false;
    const QString kYearAccount = u"fam-year"_s;
    const QString kYearEmail = u"mia@family.test"_s;
    const QString kYearPassword = u"Mias-pass-1"_s;
};

// The start over the year never waits without end: it opens Mia's main page on her
// computer, sets up a computer whose record is missing or another family's, and tells a
// sign-in that is none of the family's members so (with a way out), instead of checking
// for ever.
TEST_P(StartRoadOverAYear, TheStartLeadsToTheDeviceChecksOwnAnswer) {
    const YearCase& c = GetParam();
    seedTheYear(c);
    if (HasFatalFailure()) return;
    startProgram();
    if (c.route.isEmpty()) {
        ASSERT_TRUE(shown(u"tid_post_login_no_user"_s)) << "on " << route().toStdString();
        EXPECT_EQ(route(), u"/desktop_post_login"_s);
        return;
    }
    ASSERT_TRUE(atRoute(c.route));
    if (c.route == u"/main"_s) {
        EXPECT_EQ(program->app().globalDataHolder().avatarId.currentValue(), std::optional(u"av-mia"_s));
        EXPECT_TRUE(program->app().globalDataHolder().deviceId.currentValue() == DeviceIdentity::readPlatformUuid());
    }
}

INSTANTIATE_TEST_SUITE_P(
    StartRoad, StartRoadOverAYear,
    ::testing::Values(YearCase{"TheChildsComputerOpensItsMainPage", YearDevice::OfTheFamily, true, u"/main"_s},
                      YearCase{"AMissingDeviceRecordSetsTheComputerUp", YearDevice::Missing, true,
                               u"/mobile_setup_device"_s},
                      YearCase{"AnotherFamilysDeviceRecordSetsTheComputerUp", YearDevice::OfAnotherFamily, true,
                               u"/mobile_setup_device"_s},
                      YearCase{"ASignInOfNoMemberIsToldSo", YearDevice::OfTheFamily, false, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The main screens on a family's computer ----------------------------------------

class StartRoadMainScreens : public StartRoadOverAYear {};

// A parent chosen on this computer gets the shell, and her own session opens.
TEST_F(StartRoadMainScreens, AParentReachesTheShellAndHerOwnSessionOpens) {
    yearTrackable = true;
    seedTheYear(YearCase{"Parent", YearDevice::OfTheFamily, true, u"/main"_s, true});
    if (HasFatalFailure()) return;
    startProgram();
    ASSERT_TRUE(atRoute(u"/main"_s));
    EXPECT_TRUE(shown(u"tid_dashboard_frame"_s)) << "no parent shell";
    TrackingService& tracking = program->app().trackingService();
    ASSERT_TRUE(testing_support::waitUntil([&] { return tracking.currentSession().has_value(); }))
        << "the parent's session did not open";
    EXPECT_EQ(tracking.currentSession()->avatarId, u"av-ann"_s);
    EXPECT_FALSE(program->window().findChild<QWidget*>(u"tid_child_dashboard"_s));
}

// A running application that Mia's mode blocks (an application of this computer's own
// applications folder) is ended by one pass of the supervisor her main screen started.
TEST_F(StartRoadMainScreens, AnApplicationMiasModeBlocksIsEndedByOneSupervisionPass) {
    host_testing::ProbeProgram sleepy;
    {
        QFile entry(QDir(applications.path()).filePath(u"sleepy.desktop"_s));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(
            u"[Desktop Entry]\nType=Application\nName=Sleepy Time\nExec=\"%1\" 1000\n"_s.arg(sleepy.path()).toUtf8());
    }
    QProcess& running = sleepy.start();
    yearBlockedApp = u"Sleepy Time"_s;
    yearTrackable = true;
    seedTheYear(YearCase{"Blocked", YearDevice::OfTheFamily, true, u"/main"_s});
    if (HasFatalFailure()) return;
    startProgram();
    ASSERT_TRUE(atRoute(u"/main"_s));
    TrackingService& tracking = program->app().trackingService();
    ASSERT_TRUE(testing_support::waitUntil([&] { return tracking.currentSession().has_value(); }));
    MacOsAppsBlockerService* supervisor = program->app().macOsAppsBlockerServiceIfProvided();
    ASSERT_TRUE(supervisor);
    EXPECT_TRUE(supervisor->isSupervising());
    ASSERT_TRUE(testing_support::waitUntil([&] { return supervisor->blockedApps().contains(u"Sleepy Time"_s); }))
        << "the mode's list did not reach the supervisor";
    testing_support::run(supervisor->superviseApps());
    // The end is the kernel's, not the event loop's: wait for it in real time.
    EXPECT_TRUE(testing_support::waitUntil([&] { return running.state() == QProcess::NotRunning; }, 10000));
}

// A category a parent saves with a macOS application, and that Mia's mode then names
// among its restricted categories (as the mode editor writes it), reaches the list the
// supervisor enforces at the next tick of Mia's session on this computer.
TEST_F(StartRoadMainScreens, ASavedCategoryNamedInMiasModeReachesTheSupervisorAtTheNextTick) {
    yearTrackable = true;
    seedTheYear(YearCase{"Category", YearDevice::OfTheFamily, true, u"/main"_s});
    if (HasFatalFailure()) return;
    startProgram();
    ASSERT_TRUE(atRoute(u"/main"_s));
    TrackingService& tracking = program->app().trackingService();
    ASSERT_TRUE(testing_support::waitUntil([&] { return tracking.currentSession().has_value(); }));
    MacOsAppsBlockerService* supervisor = program->app().macOsAppsBlockerServiceIfProvided();
    ASSERT_TRUE(supervisor);
    EXPECT_FALSE(supervisor->blockedApps().contains(u"Sleepy Time"_s));

    // The category as the dialog saves it after the picker answered for macOS; written by
    // the parent's own device, as is the mode's change.
    AppCategory games;
    games.id = u"games"_s;
    games.name = u"Games"_s;
    games = AppCategoryForm::withPickerAnswer(
        games, PlatformEnum::MACOS,
        SelectAppsAnswer{{AppIdentifier{u"Sleepy Time"_s, u"Sleepy Time"_s, std::nullopt}}, {}});
    platform::firestore::Firestore& store = *program->backend().serverFirestore();
    const QString account = u"accounts/"_s + kYearAccount;
    ASSERT_TRUE(testing_support::run(store.doc(account + u"/app_categories/games"_s).set(games.forRequest())));
    ASSERT_TRUE(testing_support::run(store.doc(account + u"/profiles/m-school"_s)
                                         .update(ValueMap{{u"restrictApps"_s, true},
                                                          {u"blockedCategories"_s,
                                                           Value(platform::ValueList{Value(u"games"_s)})}})));
    SelectedDependenciesService& hub = program->app().selectedDependenciesService();
    ASSERT_TRUE(testing_support::waitUntil([&] {
        const auto categories = hub.liveAppCategories.currentValue();
        const auto modes = hub.liveModes.currentValue();
        const bool categoryIn = categories && std::any_of(categories->begin(), categories->end(),
                                                          [](const AppCategory& c) { return c.id == u"games"_s; });
        const bool modeIn = modes && std::any_of(modes->begin(), modes->end(), [](const Profile& m) {
                                return m.blockedCategories.contains(u"games"_s);
                            });
        return categoryIn && modeIn;
    })) << "the live lists did not follow the writes";

    testing_support::run(tracking.tick());
    EXPECT_TRUE(supervisor->blockedApps().contains(u"Sleepy Time"_s)) << "the category did not reach the supervisor";
}

// Mia's mode set to allow only some websites with one domain, through the web tab as the
// mode editor makes it, reaches the web rules file the browser extension reads at the
// next tick of her session on this computer.
TEST_F(StartRoadMainScreens, AnAllowedDomainSetInTheWebTabReachesTheWebRulesFile) {
    yearTrackable = true;
    seedTheYear(YearCase{"Web", YearDevice::OfTheFamily, true, u"/main"_s});
    if (HasFatalFailure()) return;
    startProgram();
    ASSERT_TRUE(atRoute(u"/main"_s));
    TrackingService& tracking = program->app().trackingService();
    ASSERT_TRUE(testing_support::waitUntil([&] { return tracking.currentSession().has_value(); }));
    platform::firestore::Firestore& store = *program->backend().serverFirestore();
    ASSERT_TRUE(testing_support::run(store.doc(u"accounts/"_s + kYearAccount)
                                         .update(ValueMap{{u"featuresEnabled"_s,
                                                           Value(platform::ValueList{Value(u"web_blocking"_s)})},
                                                          // Modes are the managers': the one signed in
                                                          // here edits them as a parent does.
                                                          {u"accountManagers"_s,
                                                           Value(platform::ValueList{Value(u"g-mia"_s)})}})));
    SelectedDependenciesService& hub = program->app().selectedDependenciesService();
    ASSERT_TRUE(testing_support::waitUntil([&] { return hub.isWebBlockingEnabled(); }));
    const auto school = [&]() -> std::optional<Profile> {
        const auto modes = hub.liveModes.currentValue();
        if (!modes) return std::nullopt;
        for (const Profile& mode : *modes)
            if (mode.id == u"m-school"_s) return mode;
        return std::nullopt;
    };
    ASSERT_TRUE(testing_support::waitUntil([&] { return school().has_value(); }));

    ModeEditorTabFactory factory = ModeWebTabRoutes::webTabFactory(program->app());
    std::unique_ptr<ModeEditorTab> tab(factory(u"m-school"_s, {}, nullptr));
    auto* web = dynamic_cast<MobileModeWebTab*>(tab.get());
    ASSERT_TRUE(web);
    web->setMode(*school());
    web->setWebManageMode(WebManageMode::ALLOW_SOME_WEBSITES);
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return school() && school()->webManageMode == WebManageMode::ALLOW_SOME_WEBSITES; }));
    web->setMode(*school());
    web->updateDomains(WebDomainsViewType::ALLOWED, {u"school.example.org"_s});
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return school() && school()->webAllowedDomains == QStringList{u"school.example.org"_s}; }))
        << "the tab's writes did not reach the live mode";

    testing_support::run(tracking.tick());
    // The rules reach the host over its channel: wait for the file to say them.
    const QString rulesPath = QDir(hostFolder.path()).filePath(u"web_rules.json"_s);
    std::optional<Value> document;
    const bool listed = testing_support::waitUntil([&] {
        QFile rules(rulesPath);
        if (!rules.open(QIODevice::ReadOnly)) return false;
        const QString text = QString::fromUtf8(rules.readAll());
        auto parsed = platform::parseJson(QStringView(text));
        if (!parsed) return false;
        document = *parsed;
        return document && document->isMap() &&
               document->asMap()->value(u"allowedDomains"_s) ==
                   Value(platform::ValueList{Value(u"school.example.org"_s)});
    });
    ASSERT_TRUE(listed) << (document ? platform::toJson(*document).toStdString() : std::string("no web rules file"));
    EXPECT_EQ(document->asMap()->value(u"manageMode"_s), Value(u"ALLOW_SOME_WEBSITES"_s));
}

// Mia's mode set to block some applications in its applications tab, with a macOS
// application chosen there: at the next tick the supervisor ends that running
// application. The tab's writes go to the store as the parent's own device sends them.
TEST_F(StartRoadMainScreens, AnApplicationBlockedInMiasModesApplicationsTabIsEndedAfterTheNextTick) {
    host_testing::ProbeProgram sleepy;
    {
        QFile entry(QDir(applications.path()).filePath(u"sleepy.desktop"_s));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(
            u"[Desktop Entry]\nType=Application\nName=Sleepy Time\nExec=\"%1\" 1000\n"_s.arg(sleepy.path()).toUtf8());
    }
    QProcess& running = sleepy.start();
    yearTrackable = true;
    seedTheYear(YearCase{"AppsTab", YearDevice::OfTheFamily, true, u"/main"_s});
    if (HasFatalFailure()) return;
    startProgram();
    ASSERT_TRUE(atRoute(u"/main"_s));
    TrackingService& tracking = program->app().trackingService();
    ASSERT_TRUE(testing_support::waitUntil([&] { return tracking.currentSession().has_value(); }));
    MacOsAppsBlockerService* supervisor = program->app().macOsAppsBlockerServiceIfProvided();
    ASSERT_TRUE(supervisor);
    EXPECT_FALSE(supervisor->blockedApps().contains(u"Sleepy Time"_s));

    platform::firestore::Firestore& store = *program->backend().serverFirestore();
    const QString account = u"accounts/"_s + kYearAccount;
    SelectedDependenciesService& hub = program->app().selectedDependenciesService();
    MobileModeAppsTab::Dependencies writes;
    writes.categories = liveSourceOf(hub.liveAppCategories);
    writes.devices = liveSourceOf(hub.liveDevices);
    writes.updateMode = [&store, account](QString modeId, ValueMap fields) -> QCoro::Task<bool> {
        auto task = store.doc(account + u"/profiles/"_s + modeId).update(fields);
        co_return bool(co_await std::move(task));
    };
    writes.updateCategory = [&store, account](AppCategory category) -> QCoro::Task<platform::Expected<QString>> {
        auto task = store.doc(account + u"/app_categories/"_s + category.id).set(category.forRequest());
        const auto written = co_await std::move(task);
        if (!written) co_return written.error();
        co_return category.id;
    };
    const auto mode = hub.liveModes.currentValue();
    ASSERT_TRUE(mode);
    const auto school = std::find_if(mode->begin(), mode->end(), [](const Profile& m) { return m.id == u"m-school"_s; });
    ASSERT_NE(school, mode->end());
    ASSERT_TRUE(testing_support::waitUntil([&] { return hub.liveDevices.currentValue().has_value(); }));
    Openers::current().selectApps = [](QWidget*, const Openers::SelectApps&)
        -> QCoro::Task<std::optional<Openers::SelectAppsAnswer>> {
        co_return Openers::SelectAppsAnswer{{AppIdentifier{u"Sleepy Time"_s, u"Sleepy Time"_s, std::nullopt}}, {}};
    };
    auto* tab = new MobileModeAppsTab(std::move(writes), u"m-school"_s, {});
    tab->setMode(*school);
    ASSERT_TRUE(tab->hasDevice(PlatformEnum::MACOS));
    tab->setAppsManageMode(AppsManageMode::RESTRICT_SOME_APPS);
    tab->managePlatformApps(PlatformEnum::MACOS, MobileModeAppsTab::Selection::RESTRICT_APPS);
    ASSERT_TRUE(testing_support::waitUntil([&] {
        const auto categories = hub.liveAppCategories.currentValue();
        const auto modes = hub.liveModes.currentValue();
        const bool categoryIn = categories && std::any_of(categories->begin(), categories->end(), [](const AppCategory& c) {
                                    return c.id == u"m-school_blocked_apps"_s && !c.macOSApps.empty();
                                });
        const bool modeIn = modes && std::any_of(modes->begin(), modes->end(), [](const Profile& m) {
                                return m.id == u"m-school"_s && m.simpleRestrictApps;
                            });
        return categoryIn && modeIn;
    })) << "the tab's writes did not reach the live lists";
    delete tab;
    Openers::current().selectApps = {};

    testing_support::run(tracking.tick());
    ASSERT_TRUE(supervisor->blockedApps().contains(u"Sleepy Time"_s)) << "the tab's list did not reach the supervisor";
    testing_support::run(supervisor->superviseApps());
    EXPECT_TRUE(testing_support::waitUntil([&] { return running.state() == QProcess::NotRunning; }, 10000));
}

}  // namespace
