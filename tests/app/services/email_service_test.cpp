/*
 * Checks which e-mail addresses the service accepts, with a local fake HTTP server standing in for
 * the DNS-over-HTTPS resolver. The domain is first compared with a list of disposable ones, and
 * only if it is not on the list is the resolver asked for its mail servers. An empty or absent
 * address passes without a question, and so does one whose lookup fails. The last test takes the
 * shared instance and feeds it through the build settings.
 */
#include "app/services/email_service.h"
#include "app/constants/generated_environment.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/app_test.h"

#include <QTcpServer>

using namespace Qt::StringLiterals;
using testing_support::run;

namespace {

const QStringList kEmailTestDisposable{u"mailinator.com"_s, u"yopmail.com"_s};

// The fake server matches on the exact request target, so the domain has to be passed already
// percent-encoded.
QString resolveTarget(const QString& domain) { return u"/resolve?name="_s + domain + u"&type=MX"_s; }

struct EmailCase {
    // Also becomes the suffix of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    std::optional<QString> email;
    QString lookedUp;  // the domain the resolver is asked about; "" for none
    FakeHttpServer::Answer answer;
    bool valid;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name instead
// of the bytes of the struct.
void PrintTo(const EmailCase& c, std::ostream* out) { *out << c.name; }

class EmailServiceTest : public testing_support::AppTest, public ::testing::WithParamInterface<EmailCase> {
protected:
    // A member of the fixture, so each case gets a new server whose hit count starts at zero.
    FakeHttpServer resolver;
};

TEST_P(EmailServiceTest, JudgesTheAddress) {
    const EmailCase& c = GetParam();
    if (!c.lookedUp.isEmpty()) resolver.answer(resolveTarget(c.lookedUp), c.answer);
    EmailService service(QUrl(resolver.base()), kEmailTestDisposable);
    EXPECT_EQ(run(service.validateEmail(c.email)), c.valid);
    if (!c.lookedUp.isEmpty()) {
        // A failed lookup accepts the address too, so the verdict alone would not show that the
        // expected name was asked for. The hit count does.
        EXPECT_EQ(resolver.hits(resolveTarget(c.lookedUp)), 1);
    }
}

const QByteArray kWithMx = R"({"Status":0,"Answer":[{"name":"example.com.","type":15,"data":"10 mx.example.com."}]})";
// The query succeeds but there is no Answer key at all. The table covers an empty Answer array as
// a case of its own.
const QByteArray kWithoutMx = R"({"Status":0,"Authority":[{"name":"example.com.","type":6}]})";

INSTANTIATE_TEST_SUITE_P(
    Addresses, EmailServiceTest,
    ::testing::Values(
        EmailCase{"EmptyWithoutLookup", u""_s, u""_s, {}, true},
        EmailCase{"NoneWithoutLookup", std::nullopt, u""_s, {}, true},
        EmailCase{"DisposableWithoutLookup", u"kid@mailinator.com"_s, u""_s, {}, false},
        EmailCase{"WithMailServers", u"ann@example.com"_s, u"example.com"_s, {200, kWithMx}, true},
        EmailCase{"LastAtSignCounts", u"a@b@example.com"_s, u"example.com"_s, {200, kWithMx}, true},
        EmailCase{"WithoutAtSignTheWholeText", u"example.com"_s, u"example.com"_s, {200, kWithMx}, true},
        // What the address holds stays inside the name asked about: no query of its own.
        EmailCase{"QueryCharactersStayInTheName",
                  u"ann@x.example&type=A#"_s,
                  u"x.example%26type%3DA%23"_s,
                  {200, kWithMx},
                  true},
        EmailCase{"NoAnswerMeansNoMailServers", u"ann@example.com"_s, u"example.com"_s, {200, kWithoutMx}, false},
        EmailCase{
            "EmptyAnswerList", u"ann@example.com"_s, u"example.com"_s, {200, R"({"Status":0,"Answer":[]})"}, false},
        EmailCase{"NoSuchDomain", u"ann@nowhere.example"_s, u"nowhere.example"_s, {200, R"({"Status":3})"}, false},
        // What the resolver cannot settle does not lock a person out.
        EmailCase{"ResolverFailureAccepts", u"ann@example.com"_s, u"example.com"_s, {200, R"({"Status":2})"}, true},
        EmailCase{"ServerErrorAccepts", u"ann@example.com"_s, u"example.com"_s, {500, "boom"}, true},
        EmailCase{"NotJsonAccepts", u"ann@example.com"_s, u"example.com"_s, {200, "<html>"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

class EmailServiceSettingsTest : public testing_support::AppTest {};

// Domain names do not depend on case: capitals do not get past the list, even to a
// domain that has mail servers.
TEST_F(EmailServiceSettingsTest, ADisposableDomainInCapitalsIsRefusedWithoutLookup) {
    FakeHttpServer resolver;
    resolver.answer(resolveTarget(u"YopMail.COM"_s), {200, kWithMx});
    EmailService service(QUrl(resolver.base()), kEmailTestDisposable);
    EXPECT_FALSE(run(service.validateEmail(u"kid@YopMail.COM"_s)));
    EXPECT_EQ(resolver.hits(resolveTarget(u"YopMail.COM"_s)), 0);
}

TEST_F(EmailServiceSettingsTest, AcceptsTheAddressWhenTheResolverCannotBeReached) {
    // Takes a free port from the system and gives it up again, so that nothing is listening where
    // the service will try to connect.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    EmailService offline(QUrl(u"http://127.0.0.1:%1"_s.arg(port)), kEmailTestDisposable);
    EXPECT_TRUE(run(offline.validateEmail(u"ann@example.com"_s)));
    // The list needs no network, so a disposable address is refused even while the resolver is out
    // of reach.
    EXPECT_FALSE(run(offline.validateEmail(u"ann@mailinator.com"_s)));
}

TEST_F(EmailServiceSettingsTest, TheProcessServiceTakesTheBuildSettings) {
    FakeHttpServer resolver;
    resolver.answer(resolveTarget(u"example.com"_s), {200, kWithoutMx});
    // Set before instance() is called, because the service it returns has to work with these
    // values.
    GeneratedEnvironment::set(platform::ValueMap{
        {u"dnsOverHttpsUrl"_s, resolver.base()},
        {u"disposableEmailDomains"_s, platform::ValueList{platform::Value(u"throwaway.example"_s)}}});
    EmailService& service = EmailService::instance();
    EXPECT_EQ(&service, &EmailService::instance());
    EXPECT_FALSE(run(service.validateEmail(u"ann@throwaway.example"_s)));
    // Without a reachable resolver this address would be accepted, so the refusal and the single
    // hit together show that the URL came from the settings.
    EXPECT_FALSE(run(service.validateEmail(u"ann@example.com"_s)));
    EXPECT_EQ(resolver.hits(resolveTarget(u"example.com"_s)), 1);
}

}  // namespace
