/*
 * Drives the sign-in and password pages of a running back end over HTTP and checks headers, texts,
 * the steps posted under /__/pages/api/ and what those steps leave in stored documents. Requests
 * go out as raw bytes where the head or a cookie matters, and through fetch otherwise; the helpers
 * turn JSON answers into maps and keep the status aside. The hand-off tests depend on an order:
 * handoff_start hands out a cookie, and confirm_email then takes a link for that key from the
 * browser holding it. Lifetimes and budgets are tested by moving the fixture's clock forward, not
 * by waiting.
 */
#include "server/pages/pages_host.h"

#include "platform/storage/storage.h"
#include "server/seed/english_seed.h"
#include "tests/server/functions/functions_fixture.h"

#include <QRegularExpression>
#include <QUrlQuery>

using namespace functions_testing;
using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueList;
using platform::ValueMap;

namespace {

class PagesHostTest : public FunctionsTest {
protected:
    // The target goes into the request line exactly as given, so a path with ".." or an odd query
    // reaches the host without a URL class tidying it first. `head` is filled when a pointer is
    // given.
    QByteArray get(const QByteArray& target, QByteArray* head = nullptr, const QByteArray& method = "GET") {
        testing_support::RawHttpClient client(backend.httpHost().port());
        client.send(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                    QByteArray::number(backend.httpHost().port()) + "\r\nConnection: close\r\n\r\n");
        const auto answer = client.receive();
        if (head) *head = answer.head;
        lastStatus = answer.status;
        return answer.body;
    }
    // Sends no cookie, so it suits steps that are not tied to a browser. An answer that is not a
    // JSON object comes back as an empty map, the same as an empty object would, so a test should
    // compare a field or the status rather than rely on emptiness.
    ValueMap post(const QString& step, const ValueMap& body) {
        auto fetched =
            testing_support::fetch("POST", QUrl(base() + u"/__/pages/api/"_s + step), platform::toJson(Value(body)),
                                   {{"Content-Type", "application/json; charset=UTF-8"}});
        lastStatus = fetched.status;
        auto json = platform::parseJson(QByteArrayView(fetched.body));
        return json && json->asMap() ? *json->asMap() : ValueMap();
    }
    // `language` is put into the query unescaped, so a caller has to percent-encode characters
    // that have a meaning in a URL. A body that is not a JSON object gives an empty map, which is
    // why the tests assert that "texts" is a map before they look into it.
    ValueMap texts(const QByteArray& language) {
        const auto json = platform::parseJson(QByteArrayView(get("/__/pages/texts?lang=" + language)));
        return json && json->asMap() ? *json->asMap() : ValueMap();
    }
    // A step as a browser with `cookie` ("name=value", or none) sends it; `setCookie`
    // receives the cookie the answer hands out.
    ValueMap postAs(const QString& step, const ValueMap& body, const QByteArray& cookie, QByteArray* setCookie = nullptr,
                    QByteArray* head = nullptr) {
        testing_support::RawHttpClient client(backend.httpHost().port());
        const QByteArray json = platform::toJson(Value(body));
        // Content-Length counts the bytes of the encoded JSON, so the body is encoded before the
        // head is put together. For an empty cookie the Cookie line is left out altogether, which
        // is how a browser without one would send the step.
        client.send("POST /__/pages/api/" + step.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                    QByteArray::number(backend.httpHost().port()) +
                    "\r\nContent-Type: application/json\r\nConnection: close\r\n" +
                    (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n") +
                    "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json);
        const auto answer = client.receive();
        lastStatus = answer.status;
        if (head) *head = answer.head;
        if (setCookie) {
            *setCookie = {};
            // Head lines end in CRLF, so splitting at the line feed leaves a carriage return that
            // trimmed() takes off. "set-cookie:" has 11 characters, which mid(11) skips, and the
            // part before the first semicolon drops the attributes: "Set-Cookie: a=b; Path=/"
            // gives "a=b", ready to be sent back as `cookie`. If there were several such lines,
            // the last would win.
            for (const QByteArray& line : answer.head.split('\n'))
                if (line.toLower().startsWith("set-cookie:")) *setCookie = line.mid(11).trimmed().split(';').first();
        }
        auto parsed = platform::parseJson(QByteArrayView(answer.body));
        return parsed && parsed->asMap() ? *parsed->asMap() : ValueMap();
    }
    // The cookie a browser gets when it opens the sign-in page of hand-off `key`.
    QByteArray startHandOff(const QString& key) {
        // No cookie is sent, so each call stands for a new browser. The step answers ok and hands
        // out a cookie even when the key is already taken; success here does not mean that the
        // cookie is bound to the key.
        QByteArray cookie;
        EXPECT_EQ(postAs(u"handoff_start"_s, {{u"uuid"_s, key}}, {}, &cookie), (ValueMap{{u"ok"_s, true}}));
        EXPECT_TRUE(cookie.startsWith("kestrova_handoff=")) << cookie.toStdString();
        return cookie;
    }
    // Takes the link straight from the account store, with the hand-off's key as uuid in the
    // address it continues to. A failure is recorded and gives an empty string, so the calling
    // test goes on and may report follow-up failures.
    QString signInLink(const QString& email, const QString& key) {
        auto link = backend.authStore().generateSignInWithEmailLink(email, base() + u"/#/confirm_email_route?uuid="_s + key);
        EXPECT_TRUE(link);
        return link ? *link : QString();
    }
    // The trailing slash is taken off because callers append paths that begin with one.
    QString base() { return backend.httpHost().baseUrl().toString(QUrl::StripTrailingSlash); }
    // Looks for a whole header line, ignoring case, by framing both sides with CRLF: "Retry-After:
    // 60" does not match "Retry-After: 600". The CRLF appended to the head lets its last line
    // match too. The status line has no CRLF before it, so it cannot be found this way.
    static bool hasHeader(const QByteArray& head, const QByteArray& line) {
        return QByteArray(head + "\r\n").toLower().contains(QByteArray("\r\n" + line.toLower() + "\r\n"));
    }
    // Overwritten by every request helper, also by the calls inside texts() and startHandOff(), so
    // it has to be read before the next one.
    int lastStatus = 0;
};

TEST_F(PagesHostTest, EveryPageAndFileIsServedUnderTheHostsOwnPolicy) {
    for (const QByteArray target : {"/", "/__/auth/action?mode=resetPassword&oobCode=x", "/__/pages/pages.js",
                                    "/__/pages/pages.css", "/__/pages/logo.svg", "/__/pages/texts?lang=en"}) {
        SCOPED_TRACE(target.toStdString());
        QByteArray head;
        const QByteArray body = get(target, &head);
        EXPECT_EQ(lastStatus, 200);
        EXPECT_FALSE(body.isEmpty());
        // A page's address can carry a one-time code, like oobCode above, so the answer must not
        // stay in a cache and the address must not go out in a Referer header.
        EXPECT_TRUE(hasHeader(head, "Cache-Control: no-store"));
        EXPECT_TRUE(hasHeader(head, "Referrer-Policy: no-referrer"));
        EXPECT_TRUE(head.contains("Content-Security-Policy: default-src 'none'; script-src 'self';"));
        EXPECT_TRUE(head.contains("frame-ancestors 'none'"));
        EXPECT_FALSE(head.contains("unsafe-inline"));
        // Browsers enforce every policy they receive, so a second header, such as the sandbox
        // policy of the functions, would restrict the page further and could stop its script.
        EXPECT_EQ(head.count("Content-Security-Policy"), 1);
    }
    const QByteArray shell = get("/");
    EXPECT_TRUE(shell.contains("<script src=\"/__/pages/pages.js\" defer></script>"));
    EXPECT_FALSE(shell.contains("http://")) << "no resource of another host";
    EXPECT_FALSE(shell.contains("https://"));

    // Nothing else is served, and the steps take POST only.
    for (const QByteArray target : {"/index.html", "/__/pages/../server/signing.key", "/__/pages/missing.js",
                                    "/__/auth/action/x", "/__/pages/Shell.html"}) {
        // Names have to match exactly: "/index.html" is no other name for "/", and a path climbing
        // out with ".." gets the same status as a file that does not exist.
        SCOPED_TRACE(target.toStdString());
        get(target);
        EXPECT_EQ(lastStatus, 404);
    }
    get("/__/pages/api/provider");
    // The path names a real step and just the method is wrong, hence 405 and not 404.
    EXPECT_EQ(lastStatus, 405);
    // The functions keep the host's data policy.
    QByteArray head;
    get("/functions/requestPairing", &head);
    EXPECT_TRUE(head.contains("Content-Security-Policy: sandbox;"));
}

// Whatever it answers, and whoever answers it (a page, a function, the host itself), the
// server's every answer carries the security headers.
TEST_F(PagesHostTest, EveryAnswerCarriesTheSecurityHeaders) {
    // Stands in for HOST in the requests below, including its line end, so "HOST\r\n" becomes the
    // Host line followed by the blank line that closes the head. The replacement is
    // case-sensitive, so the requests with a foreign Host or none stay as written.
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(backend.httpHost().port()) + "\r\n";
    const QByteArray big = "GET /x HTTP/1.1\r\nHOSTX-Big: " + QByteArray(64 * 1024, 'x') + "\r\n\r\n";
    // The POST announces 99999999 bytes and sends none of them, so its answer has to come without
    // the body having arrived. The other requests cover unknown paths, HTTP/1.0, a foreign or
    // absent Host and an oversized header.
    for (const QByteArray& request : QList<QByteArray>{
             "GET /no/such/path HTTP/1.1\r\nHOST\r\n", "GET /nothing HTTP/1.0\r\nHOST\r\n",
             "GET /__/pages/api/none HTTP/1.1\r\nHOST\r\n", "GET /functions/none HTTP/1.1\r\nHOST\r\n",
             "POST /__/pages/api/provider HTTP/1.1\r\nHOSTContent-Length: 99999999\r\n\r\n",
             "GET / HTTP/1.1\r\nHost: elsewhere.example\r\n\r\n", "GET / HTTP/1.1\r\n\r\n", big}) {
        SCOPED_TRACE(request.left(60).toStdString());
        testing_support::RawHttpClient client(backend.httpHost().port());
        client.send(QByteArray(request).replace("HOST", host));
        const auto answer = client.receive();
        // The exact status is left open, as it differs by who refuses; the headers are what must
        // not differ.
        EXPECT_GE(answer.status, 400);
        EXPECT_EQ(answer.head.count("Content-Security-Policy: "), 1) << answer.head.toStdString();
        EXPECT_TRUE(answer.head.contains("frame-ancestors 'none'")) << answer.head.toStdString();
        for (const QByteArray line : {"X-Content-Type-Options: nosniff", "Referrer-Policy: no-referrer",
                                      "X-Frame-Options: DENY", "Cache-Control: no-store"})
            EXPECT_EQ(answer.head.count(line), 1) << line.toStdString() << '\n' << answer.head.toStdString();
    }
}

// Every text the pages' script names has English, so no page shows a raw key.
TEST_F(PagesHostTest, EveryTextOfThePagesHasEnglish) {
    const auto english = platform::parseJson(QByteArrayView(server::shippedEnglishTexts()));
    ASSERT_TRUE(english && english->asMap());
    const QStringList keys = server::PagesHost::scriptTextKeys();
    // Guards the loops below, which would pass without checking anything if the list came back
    // empty.
    EXPECT_GE(keys.size(), 20);
    // Every key the script spells out is looked up as t("page::key"), so none is missed.
    const QString script = QString::fromUtf8(server::PagesHost::asset(u"pages.js"_s));
    // Captures the key without its quotes, for example page_login::welcome_title. Only lower-case
    // keys written whole in double quotes are found, so a key the script put together from pieces
    // would escape this check.
    static const QRegularExpression kPagesKeyLiteral(u"\"([a-z_]+::[a-z0-9_]+)\""_s);
    for (auto match = kPagesKeyLiteral.globalMatch(script); match.hasNext();) {
        const QString key = match.next().captured(1);
        EXPECT_TRUE(keys.contains(key)) << key.toStdString();
    }
    for (const QString& key : keys) {
        EXPECT_NE(english->asMap()->find(key), nullptr) << key.toStdString();
        // The part before "::" is the page, page_login in page_login::welcome_title. It has to be
        // among pageKeys(), because texts of other pages are not sent and the script would find
        // nothing for the key.
        EXPECT_TRUE(server::PagesHost::pageKeys().contains(key.section(u"::"_s, 0, 0))) << key.toStdString();
    }
    const ValueMap answer = texts("en");
    const ValueMap* shown = answer.value(u"texts").asMap();
    ASSERT_TRUE(shown);
    for (const QString& key : keys) EXPECT_NE(shown->find(key), nullptr) << key.toStdString();
    // Only the pages' own texts go out.
    for (const auto& [key, text] : *shown)
        EXPECT_TRUE(server::PagesHost::pageKeys().contains(key.section(u"::"_s, 0, 0))) << key.toStdString();
}

TEST_F(PagesHostTest, TextsComeInTheBrowsersLanguageThenEnglish) {
    // An item is page, key and text. The German file leaves out btn_google_login_new, so that text
    // has to come from English, and it holds a page_pin text that must be held back although it is
    // in the same file.
    const QByteArray german = platform::toJson(
        Value(ValueMap{{u"items"_s, ValueList{Value(ValueList{u"page_login"_s, u"welcome_title"_s, u"Willkommen"_s}),
                                              Value(ValueList{u"page_pin"_s, u"secret"_s, u"not for pages"_s})}}}));
    ASSERT_TRUE(backend.storage().putNow(QString::fromUtf16(server::kShareDriveBucket),
                                         u"distribution/localisations/de.json"_s, german, std::nullopt, {}));
    // There is no file for de-AT, so the regional tag has to lead to the one for de.
    for (const QByteArray language : {"de", "de-AT"}) {
        const ValueMap answer = texts(language);
        const ValueMap* shown = answer.value(u"texts").asMap();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->value(u"page_login::welcome_title"), Value(u"Willkommen"_s));
        EXPECT_EQ(shown->value(u"page_login::btn_google_login_new"), Value(u"Sign in with Google"_s));
        EXPECT_EQ(shown->find(u"page_pin::secret"_s), nullptr);
    }
    // A language that is not one is not looked for.
    const ValueMap odd = texts("..%2F..%2Fx");
    // %2F decodes to a slash, so the language asked for is "../../x", which as part of a file name
    // would lead out of the localisations folder. The answer is plain English instead of an error.
    const ValueMap* shown = odd.value(u"texts").asMap();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->value(u"page_login::welcome_title"), Value(u"Welcome to Kestrova"_s));
}

// The help text is markdown with raw HTML off: markup stays text, and a picture keeps
// only its bare name, which the page shows only when it is the host's own.
TEST_F(PagesHostTest, TheHelpTextsMarkupStaysText) {
    const QByteArray english = platform::toJson(Value(ValueMap{
        {u"items"_s, ValueList{Value(ValueList{
                         u"qrcode_education"_s, u"gif_link"_s,
                         u"<img src=x onerror=alert(1)> **Scan** ![remote](https://gifs.example/a.gif)"_s})}}}));
    // Stored at the path of the English export, so the answer for "en" has to use this text
    // instead of relying on the shipped ones alone.
    ASSERT_TRUE(backend.storage().putNow(QString::fromUtf16(server::kShareDriveBucket),
                                         QString::fromUtf16(server::kEnglishExportPath), english, std::nullopt, {}));
    const ValueMap answer = texts("en");
    const ValueMap* markdown = answer.value(u"markdown").asMap();
    ASSERT_TRUE(markdown);
    // The blocks are compared as JSON text. The img tag comes through as ordinary characters,
    // **Scan** becomes a run of its own, and the picture's address is cut down to a.gif, so its
    // host appears nowhere in the answer.
    const QByteArray blocks = platform::toJson(markdown->value(u"qrcode_education::gif_link"));
    EXPECT_TRUE(blocks.contains(R"("t":"<img src=x onerror=alert(1)> ")")) << blocks.toStdString();
    EXPECT_TRUE(blocks.contains(R"({"t":"Scan","b":true})")) << blocks.toStdString();
    EXPECT_TRUE(blocks.contains(R"("img":"a.gif")")) << blocks.toStdString();
    EXPECT_FALSE(blocks.contains("gifs.example"));
}

TEST_F(PagesHostTest, TheProviderStepAnswersWhatTheProvidersAnswerAndWritesNothing) {
    EXPECT_EQ(post(u"provider"_s, {{u"provider"_s, u"apple"_s}}),
              (ValueMap{{u"ok"_s, false}, {u"error"_s, u"Sign in with Apple cannot be reached from this computer"_s}}));
    EXPECT_EQ(post(u"provider"_s, {{u"provider"_s, u"google"_s}}).value(u"error"),
              Value(u"Google sign-in cannot be reached from this computer"_s));
    // Hand-offs live under authentication/, so a provider step that fails must leave no document
    // there.
    EXPECT_TRUE(list(u"authentication"_s).empty());
}

// The welcome and reset mails lead to this host's password page, at its port.
TEST_F(PagesHostTest, APasswordLinkNamesTheHostsPortAndWorksOnce) {
    signedIn(u"ann@family.test"_s, u"fam"_s);
    const auto link = backend.authStore().generatePasswordResetLink(u"ann@family.test"_s);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->startsWith(base() + u"/__/auth/action?mode=resetPassword&oobCode="_s)) << link->toStdString();
    const QString code = QUrlQuery(QUrl(*link)).queryItemValue(u"oobCode"_s);
    // Checking a code does not spend it: the same one is sent again in the resets below.
    EXPECT_EQ(post(u"action_check"_s, {{u"oobCode"_s, code}}).value(u"minLength"), Value(qint64(6)));
    // A refused password does not spend the code either. "abc" has 3 characters where 6 are
    // needed, and the next reset succeeds with the same code.
    EXPECT_EQ(post(u"action_reset"_s, {{u"oobCode"_s, code}, {u"password"_s, u"abc"_s}}).value(u"error"),
              Value(u"Password should be at least 6 characters"_s));
    EXPECT_EQ(post(u"action_reset"_s, {{u"oobCode"_s, code}, {u"password"_s, u"Chosen-pass-1"_s}}),
              (ValueMap{{u"ok"_s, true}}));
    EXPECT_EQ(post(u"action_reset"_s, {{u"oobCode"_s, code}, {u"password"_s, u"Other-pass-2"_s}}).value(u"error"),
              Value(u"The action code is invalid. It may have been used already."_s));
    EXPECT_TRUE(testing_support::run(backend.authStore().verifyPassword(u"ann@family.test"_s, u"Chosen-pass-1"_s)));
}

// A stranger cannot hand its own link into another computer's hand-off (here a live
// pairing code): not without the browser's secret, not by starting that key itself, and
// the answers are the same for a live key and a missing one.
TEST_F(PagesHostTest, AStrangersLinkNeverReachesAnothersHandOff) {
    // The ttl lies 600 seconds past the start and the clock is not moved in this test, so the
    // refusals cannot be put down to an expired pairing.
    const ValueMap pairing{{u"deviceName"_s, u"Study"_s},
                           {u"platform"_s, u"darwin"_s},
                           {u"ttl"_s, platform::Timestamp::fromDateTime(start().addSecs(600))}};
    write(u"authentication/ABCDE"_s, pairing);
    const QString own = signInLink(u"eve@elsewhere.test"_s, u"ABCDE"_s);
    const ValueMap expired{{u"ok"_s, false}, {u"error"_s, u"The Link You Followed Has Expired"_s}};

    EXPECT_EQ(postAs(u"confirm_email"_s, {{u"uuid"_s, u"ABCDE"_s}, {u"link"_s, own}}, {}), expired);
    EXPECT_EQ(postAs(u"confirm_email"_s, {{u"uuid"_s, u"ZZZZZ"_s}, {u"link"_s, own}}, {}), expired);
    // The key already has a document, so this cookie is bound to nothing even though the step
    // answers ok.
    const QByteArray cookie = startHandOff(u"ABCDE"_s);
    EXPECT_EQ(postAs(u"confirm_email"_s, {{u"uuid"_s, u"ABCDE"_s}, {u"link"_s, own}}, cookie), expired);
    // The right cookie name with a made-up value: the name alone must not be enough.
    const QByteArray forged = "kestrova_handoff=" + QByteArray(64, '0');
    EXPECT_EQ(postAs(u"confirm_email"_s, {{u"uuid"_s, u"ABCDE"_s}, {u"link"_s, own}}, forged), expired);
    // Compared as a whole, so an href added by one of the refused attempts would show.
    EXPECT_EQ(read(u"authentication/ABCDE"_s), pairing);
}

// The browser that opened a hand-off's sign-in page hands one link into it, within the
// hand-off's lifetime; another browser's cookie for the same key is no good.
TEST_F(PagesHostTest, ABrowsersOwnHandOffTakesOneLinkInItsLifetime) {
    const QByteArray cookie = startHandOff(u"wait-1"_s);
    const QByteArray other = startHandOff(u"wait-1"_s);  // the key is taken: bound to nothing
    const QString link = signInLink(u"ann@family.test"_s, u"wait-1"_s);
    const ValueMap expired{{u"ok"_s, false}, {u"error"_s, u"The Link You Followed Has Expired"_s}};
    // The wrong cookie is tried first, which also shows that a refused attempt does not use up the
    // binding: the right browser succeeds straight after.
    EXPECT_EQ(postAs(u"confirm_email"_s, {{u"uuid"_s, u"wait-1"_s}, {u"link"_s, link}}, other), expired);
    EXPECT_EQ(postAs(u"confirm_email"_s, {{u"uuid"_s, u"wait-1"_s}, {u"link"_s, link}}, cookie),
              (ValueMap{{u"ok"_s, true}}));
    EXPECT_EQ(read(u"authentication/wait-1"_s).value(u"href"), Value(link));
    // Used up: the same browser cannot write another link into it.
    const QString second = signInLink(u"ann@family.test"_s, u"wait-1"_s);
    EXPECT_EQ(postAs(u"confirm_email"_s, {{u"uuid"_s, u"wait-1"_s}, {u"link"_s, second}}, cookie), expired);
    EXPECT_EQ(read(u"authentication/wait-1"_s).value(u"href"), Value(link));

    // A binding lasts as long as a hand-off does.
    const QByteArray late = startHandOff(u"wait-2"_s);
    // One second past the lifetime, so the result does not depend on whether the last second
    // itself still counts.
    clock.advance(std::chrono::seconds(server::PagesHost::kBindingLifetimeSeconds + 1));
    // The link is made after the clock has moved, so it is fresh and the refusal comes from the
    // binding's age, not the link's.
    EXPECT_EQ(postAs(u"confirm_email"_s, {{u"uuid"_s, u"wait-2"_s}, {u"link"_s, signInLink(u"ann@family.test"_s, u"wait-2"_s)}},
                     late),
              expired);
    EXPECT_TRUE(read(u"authentication/wait-2"_s).isEmpty());

    // A key that cannot name a document and a link that is not a sign-in link are issues.
    const QByteArray third = startHandOff(u"wait-3"_s);
    // "../users/x" would point out of the authentication collection if it were put into a document
    // path. The second link has mode=resetPassword, so it is refused although key and cookie
    // belong together. Both get a different sentence from the one for an expired hand-off.
    for (const auto& [uuid, given] : std::vector<std::pair<QString, QString>>{
             {u"../users/x"_s, link}, {u"wait-3"_s, base() + u"/?mode=resetPassword&oobCode=abc"_s}})
        EXPECT_EQ(postAs(u"confirm_email"_s, {{u"uuid"_s, uuid}, {u"link"_s, given}}, third).value(u"error"),
                  Value(u"The link you used has an issue, and may not have worked."_s));
}

// Each caller, and all callers together, have a budget of steps a minute; a spent one
// is answered 429 with Retry-After, without repeating what was sent.
TEST_F(PagesHostTest, TheStepsHaveABudgetPerCallerAndInAll) {
    // QWERT was never started and the code is invented, so these calls achieve nothing. They are
    // still answered 200 and still count against the budget.
    const ValueMap guess{{u"uuid"_s, u"QWERT"_s}, {u"link"_s, u"http://x/?mode=signIn&oobCode=guess-me"_s}};
    for (int i = 0; i < server::PagesHost::kCallsPerCallerAndMinute; ++i) {
        postAs(u"confirm_email"_s, guess, {});
        ASSERT_EQ(lastStatus, 200) << i;
    }
    QByteArray head;
    const ValueMap refused = postAs(u"confirm_email"_s, guess, {}, nullptr, &head);
    EXPECT_EQ(lastStatus, 429);
    EXPECT_TRUE(hasHeader(head, "Retry-After: 60")) << head.toStdString();
    EXPECT_EQ(refused.value(u"error"), Value(u"Too many tries. Please wait a minute and try again."_s));
    EXPECT_FALSE(head.contains("guess-me"));
    // The budget belongs to the caller and not to a step: provider has not been called yet in this
    // test and is refused as well.
    post(u"provider"_s, {{u"provider"_s, u"apple"_s}});
    EXPECT_EQ(lastStatus, 429);
    clock.advance(std::chrono::seconds(61));
    postAs(u"confirm_email"_s, guess, {});
    EXPECT_EQ(lastStatus, 200);

    // All callers together: a host of the pages with a small shared budget, in a new minute.
    clock.advance(std::chrono::seconds(61));
    platform::HttpHost host;
    ASSERT_TRUE(host.start());
    // The new host starts with unused budgets. Three calls pass and the fourth is refused, so 3 is
    // the shared budget, while 100 keeps the caller's own budget out of reach. `pages` is declared
    // after `host` and is therefore destroyed before it.
    server::PagesHost pages(host, server::PagesHost::Services{backend.authStore(), documents(), backend.storage(), clock,
                                                              QString::fromUtf16(server::kShareDriveBucket), 100, 3});
    const QUrl provider(host.baseUrl().toString() + u"/__/pages/api/provider"_s);
    const QByteArray body = R"({"provider": "google"})";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(testing_support::fetch("POST", provider, body).status, 200) << i;
    EXPECT_EQ(testing_support::fetch("POST", provider, body).status, 429);
}

}  // namespace
