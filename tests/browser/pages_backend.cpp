// A back end for the browser tests: the embedded back end and the server in a folder
// of its own, on a clock that moves only when told, on a free loopback port. It reads
// one JSON command a line on standard input and answers each with one JSON line:
//   {"op": "resetLink", "email", "continueUrl"?}       → {"link"}
//   {"op": "signInLink", "email", "uuid", "innerVerify"} → {"link"}
//   {"op": "write", "path", "data"}, {"op": "read", "path"} → {"data": map or null}
//   {"op": "emailAction", "action"}                      → {"query"} of a valid link
//   {"op": "refuseEmailActions", "error"?, "raw"?}       → later calls answer that
//   {"op": "signIn", "email", "password"}                → {"ok"}
//   {"op": "invitation", "userId", "accountId", "email", "password"} → {"link"} of a pending login
//   {"op": "advance", "seconds"}, {"op": "quit"}
// The first line it writes is {"port": N}.
#include "platform/auth/auth_store.h"
#include "platform/backend/embedded_backend.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"
#include "server/functions/email_action.h"
#include "server/functions/pending_logins.h"
#include "server/server.h"
#include "tests/support/cheap_auth_options.h"
#include "tests/support/manual_clock.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <iostream>
#include <string>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

// std::endl also flushes, which the other side depends on: it waits for each answer, and a line
// left in the pipe's buffer would stall it.
void say(const Value& value) { std::cout << platform::toJson(value).toStdString() << std::endl; }

// Anything other than text gives an empty string, so the commands below treat a field of the wrong
// type like an empty one.
QString textOf(const ValueMap& map, QStringView key) {
    const Value& value = map.value(key);
    return value.asText() ? *value.asText() : QString();
}

// Member order matters. The back end is built from the folder's path and the clock, and the server
// from the back end, so they are created in that order and destroyed in reverse, with the folder
// removed after its users are gone.
struct PagesBackend {
    testing_support::ManualClock clock{QDateTime(QDate(2031, 5, 6), QTime(9, 0), QTimeZone::utc())};
    QTemporaryDir dir;
    platform::EmbeddedBackend backend{dir.path(), clock};
    std::unique_ptr<server::Server> server;
    QString base;

    // Has to succeed before handle() is called, since the server pointer and the base address are
    // empty until then. The auth options are set before the back end opens, and the server is
    // created only on an open back end.
    bool open() {
        backend.setAuthOptions(testing_support::cheapAuthOptions());
        if (!backend.open()) return false;
        server = std::make_unique<server::Server>(backend);
        // The trailing slash is stripped because handle() appends paths that begin with one.
        base = backend.httpHost().baseUrl().toString(QUrl::StripTrailingSlash);
        return true;
    }

    // Runs one command and returns the single value to print for it; each branch ends in its own
    // co_return. The command is taken by value because the coroutine can suspend, and a reference
    // to the caller's map could dangle by the time it resumes.
    QCoro::Task<Value> handle(ValueMap command) {
        const QString op = textOf(command, u"op");
        platform::AuthStore& auth = backend.authStore();
        if (op == u"resetLink") {
            const QString email = textOf(command, u"email");
            // An unknown address gets an account first, so a test can ask for a reset link without
            // signing anyone up. A second request for the same address finds that account and
            // skips this step.
            if (!auth.userByEmail(email)) {
                auto creating = auth.createUser(email, u"first-pass-1"_s);
                (void)co_await std::move(creating);
            }
            auto link = auth.generatePasswordResetLink(email, textOf(command, u"continueUrl"));
            co_return link ? Value(ValueMap{{u"link"_s, *link}}) : Value(ValueMap{{u"error"_s, link.error().message}});
        }
        if (op == u"signInLink") {
            const QString uuid = textOf(command, u"uuid");
            // The uuid goes into the address as it is, so it must consist of characters that need
            // no escaping. It stands after the #, in the fragment.
            QString page = base + u"/#/confirm_email_route?uuid="_s + uuid;
            if (command.value(u"innerVerify") == Value(true)) page += u"&inner_verify=true"_s;
            auto link = auth.generateSignInWithEmailLink(textOf(command, u"email"), page);
            co_return link ? Value(ValueMap{{u"link"_s, *link}}) : Value(ValueMap{{u"error"_s, link.error().message}});
        }
        if (op == u"write") {
            // The pointer refers into the command, which lives in this coroutine's frame. Data
            // that is missing or not a map writes an empty document instead of failing.
            const ValueMap* data = command.value(u"data").asMap();
            auto writing = backend.serverFirestore()->doc(textOf(command, u"path")).set(data ? *data : ValueMap());
            auto written = co_await std::move(writing);
            co_return Value(ValueMap{{u"ok"_s, bool(written)}});
        }
        if (op == u"read") {
            auto reading = backend.serverFirestore()->doc(textOf(command, u"path")).get();
            auto snapshot = co_await std::move(reading);
            // A failed read and a document that does not exist give the same answer, null data.
            if (!snapshot || !snapshot->exists()) co_return Value(ValueMap{{u"data"_s, Value()}});
            co_return Value(ValueMap{{u"data"_s, snapshot->data()}});
        }
        if (op == u"emailAction") {
            auto key = server::loadEmailActionKey(QDir(dir.path()).filePath(u"server"_s));
            if (!key) co_return Value(ValueMap{{u"error"_s, key.error().message}});
            // The time stamp is 60,000 milliseconds behind the test clock, so at the starting time
            // of 09:00 it reads 08:59. A link made before an advance command ages by the seconds
            // given there.
            const server::EmailAction action{textOf(command, u"action"), u"parent@family.test"_s, u"mac-1"_s,
                                             QString::number(clock.nowMillis() - 60 * 1000)};
            QUrlQuery query;
            query.addQueryItem(u"e"_s, action.email);
            query.addQueryItem(u"did"_s, action.deviceId);
            query.addQueryItem(u"ts"_s, action.timeStamp);
            query.addQueryItem(u"act"_s, action.action);
            // The hash covers the same action whose fields were just added to the query. A changed
            // or added field has to go into both, or the two no longer match.
            query.addQueryItem(u"h"_s, server::emailActionHash(*key, action));
            co_return Value(ValueMap{{u"query"_s, query.toString(QUrl::FullyEncoded)}});
        }
        if (op == u"refuseEmailActions") {
            const QString error = textOf(command, u"error");
            const QString raw = textOf(command, u"raw");
            // The texts are captured by copy because the function is called long after this
            // command has finished.
            server->functions().add(
                u"groupA-email_action"_s,
                [error, raw](server::FunctionRequest) -> QCoro::Task<platform::Expected<server::FunctionResponse>> {
                    // A raw text takes precedence and is sent as it stands. Otherwise the answer
                    // is JSON with status 400: an error of "expired" gives success false and that
                    // word as the error.
                    if (!raw.isEmpty()) co_return server::FunctionResponse::text(raw);
                    co_return server::FunctionResponse::json(ValueMap{{u"success"_s, false}, {u"error"_s, error}}, 400);
                });
            co_return Value(ValueMap{{u"ok"_s, true}});
        }
        if (op == u"signIn") {
            auto verifying = auth.verifyPassword(textOf(command, u"email"), textOf(command, u"password"));
            auto verified = co_await std::move(verifying);
            // The answer says only whether the password was accepted; a failure for another reason
            // is also false.
            co_return Value(ValueMap{{u"ok"_s, bool(verified)}});
        }
        if (op == u"invitation") {
            const server::PendingLogins pending{auth, *backend.serverFirestore(), clock};
            const QString userId = textOf(command, u"userId");
            auto making = pending.make(userId, textOf(command, u"accountId"), textOf(command, u"email"),
                                       textOf(command, u"password"));
            auto token = co_await std::move(making);
            if (!token) co_return Value(ValueMap{{u"error"_s, token.error().message}});
            // The link needs the same user id that the token was made for.
            co_return Value(ValueMap{{u"link"_s, pending.link(userId, *token)}});
        }
        if (op == u"advance") {
            const Value& seconds = command.value(u"seconds");
            // Seconds that are missing or not an integer move the clock by zero, and the answer is
            // still ok.
            clock.advance(std::chrono::seconds(seconds.asInteger() ? *seconds.asInteger() : 0));
            co_return Value(ValueMap{{u"ok"_s, true}});
        }
        co_return Value(ValueMap{{u"error"_s, u"unknown op"_s}});
    }
};

// Started from the input handler and not awaited there, so it owns its command and relies on the
// back end living as long as the event loop. If a command suspends, the next line can start before
// it ends and answers may change order; a caller that needs them in step waits for each one.
QCoro::Task<void> answer(PagesBackend& pages, ValueMap command) {
    auto handling = pages.handle(std::move(command));
    say(co_await std::move(handling));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    PagesBackend pages;
    if (!pages.open()) {
        std::fprintf(stderr, "The test back end did not open.\n");
        return 1;
    }
    // Written only once the server is up, so a reader that has seen this line can connect at once.
    say(Value(ValueMap{{u"port"_s, qint64(pages.backend.httpHost().port())}}));

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        // Every whole line that has come, including what the stream has buffered already.
        do {
            std::string line;
            if (!std::getline(std::cin, line)) {
                // At the end of input the descriptor stays readable, and an enabled notifier would
                // keep firing. Closing the pipe is thus another way to stop the process.
                input.setEnabled(false);
                QApplication::quit();
                return;
            }
            const auto parsed = platform::parseJson(QByteArrayView(line.data(), qsizetype(line.size())));
            if (!parsed || !parsed->asMap()) {
                say(Value(ValueMap{{u"error"_s, u"not a JSON object"_s}}));
                // In a do-while loop this jumps to the condition, so lines already buffered behind
                // the bad one are still read.
                continue;
            }
            if (textOf(*parsed->asMap(), u"op") == u"quit") {
                input.setEnabled(false);
                QApplication::quit();
                return;
            }
            answer(pages, *parsed->asMap());
        } while (std::cin.rdbuf()->in_avail() > 0);
    });
    return QApplication::exec();
}
