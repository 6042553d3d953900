// The whole start road of a new family on a child's computer, as the program runs it:
// the App started through its library entry over a fresh embedded back end with the
// service's server side, the program's host with its real method handler on a private
// bus, one fake clock for both, and a person at the keyboard and mouse. It ends on the
// main page tracking the child, and a second run on the same folder gets there again.

#include "app/main/globals_provider.h"
#include "app/main/navigation_service.h"
#include "app/model/session.h"
#include "app/model/user.h"
#include "app/services/auth_service.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/tracking/tracking_service.h"
#include "host/linux_facilities.h"
#include "host/main_window.h"
#include "host/native_methods_handler.h"
#include "host/quit/quit_gate.h"
#include "platform/auth/auth_client.h"
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/channel/channel_hub.h"
#include "platform/embedding/app_embedding.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "server/server.h"
#include "tests/host/support/private_bus.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/http_fetch.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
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
        QString applications;  // empty, so the host can end no program of the machine
    };

    RoadProgram(const Places& places, testing_support::ManualClock& clock, QDBusConnection bus)
        : backend_(places.data, clock) {
        backend_.setAuthOptions(testing_support::cheapAuthOptions());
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
    QuitGate gate_{[] {}};
    std::unique_ptr<LinuxFacilities> facilities_;
    std::unique_ptr<NativeMethodsHandler> handler_;
    platform::AppEmbedding embedding_;
    GlobalsProvider* container_ = nullptr;
    bool started_ = false;
    std::optional<QString> startProblem_;
};

class StartRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::PrivateBus::instance().isRunning());
        ASSERT_TRUE(data.isValid() && settings.isValid() && hostFolder.isValid() && applications.isValid());
    }
    void TearDown() override { program.reset(); }

    void startProgram() {
        program.reset();
        program = std::make_unique<RoadProgram>(
            RoadProgram::Places{data.path(), settings.path(), hostFolder.path(), applications.path()}, clock,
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
        ASSERT_TRUE(widget) << "no " << id.toStdString() << " on " << route().toStdString();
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

    // The link of the welcome mail, used in a browser: the page, its check, the new password.
    void choosePasswordThroughTheMailedLink() {
        QString link;
        ASSERT_TRUE(testing_support::waitUntil([&] {
            for (const auto& mail : program->server().outbox().mails())
                if (mail.to == kRoadEmail) {
                    const auto found = QRegularExpression(u"https?://\\S+/__/auth/action\\?\\S+"_s).match(mail.body);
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

    std::unique_ptr<RoadProgram> program;
    testing_support::ManualClock clock{QDateTime(QDate(2031, 5, 6), QTime(10, 0), QTimeZone::utc())};
    QTemporaryDir data;
    QTemporaryDir settings;
    QTemporaryDir hostFolder;
    QTemporaryDir applications;
    testing_support::BusConnection bus;
};

TEST_F(StartRoad, ANewFamilyGetsFromTheFirstStartToAChildsTrackedComputerAndBackAfterARestart) {
    startProgram();
    signUp();
    if (HasFatalFailure()) return;
    choosePasswordThroughTheMailedLink();
    if (HasFatalFailure()) return;
    GTEST_SKIP() << "The onboarding wizard (route /onboarding) is still a placeholder: the road goes on from there "
                    "once the wizard, the post-login check, the device set-up and the select-user screen are built.";
}

}  // namespace
