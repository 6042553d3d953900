/*
 * Checks two separate things: the translation request with its handling of answers, and the
 * widgets that mark translatable text under the mouse. The translation tests point the app's
 * environment at a local fake server, run the service's coroutine to its end, and compare both the
 * result and the request that the server received. Since the environment is shared by the whole
 * program, each translation test sets the values it needs.
 */
#include "app/constants/generated_environment.h"
#include "app/services/translate_service.h"
#include "app/utils/hover_extensions.h"
#include "platform/value/value_json.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::ValueMap;
using testing_support::run;

namespace {

// No expected text means that the service must give no translation.
struct AnswerCase {
    const char* name;
    int status;
    const char* body;
    std::optional<QString> expected;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
// The names hold spaces, which are not allowed in test names, so they appear only as the
// parameter's value.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class TranslateAnswers : public testing::TestWithParam<AnswerCase> {
protected:
    void SetUp() override {
        // server_ is a member and so already exists here, which makes its address available before
        // the test body creates the service.
        GeneratedEnvironment::set({{u"translateUrl"_s, server_.base()}, {u"ksTranslateApiKey"_s, u"k1"}});
    }
    FakeHttpServer server_;
};

TEST_P(TranslateAnswers, OnlyA200WithATextGivesATranslation) {
    const auto& c = GetParam();
    server_.answer(u"/translate"_s, {c.status, QByteArray(c.body)});
    TranslateService service;
    // The blanks around the text are there on purpose: the request below must carry it trimmed.
    EXPECT_EQ(run(service.translate(u"  Hallo Welt  "_s)), c.expected);
    const auto sent = platform::parseJson(QByteArrayView(server_.lastBody));
    ASSERT_TRUE(sent && sent->asMap());
    // The whole map is compared, so an extra field fails the test just as a missing or changed one
    // does. This holds for the failing answers too.
    EXPECT_EQ(*sent->asMap(), (ValueMap{{u"q"_s, u"Hallo Welt"},
                                        {u"source"_s, u"auto"},
                                        {u"target"_s, u"en"},
                                        {u"format"_s, u"text"},
                                        {u"alternatives"_s, 0},
                                        {u"api_key"_s, u"k1"}}));
    EXPECT_TRUE(server_.lastHeaders.toLower().contains("content-type: application/json; charset=utf-8"));
}

// The "server error" row has a perfectly good body, so it is the status that rejects it. The rows
// with status 200 each spoil the body in a different way, and none may yield an empty text in
// place of no translation.
INSTANTIATE_TEST_SUITE_P(
    Answers, TranslateAnswers,
    testing::Values(AnswerCase{"ok", 200, R"({"translatedText": "Hello world"})", u"Hello world"_s},
                    AnswerCase{"server error", 500, R"({"translatedText": "Hello world"})", std::nullopt},
                    AnswerCase{"unavailable", 503, R"({"error": "no engine"})", std::nullopt},
                    AnswerCase{"empty body", 200, "", std::nullopt},
                    AnswerCase{"null text", 200, R"({"translatedText": null})", std::nullopt},
                    AnswerCase{"missing text", 200, R"({})", std::nullopt},
                    AnswerCase{"not an object", 200, R"(["Hello"])", std::nullopt},
                    AnswerCase{"not json", 200, "Hello", std::nullopt}));

TEST(TranslateService, NoServerGivesNone) {
    // An address where no server is expected to answer, so the connection itself fails, unlike the
    // error answers above.
    GeneratedEnvironment::set({{u"translateUrl"_s, u"http://127.0.0.1:1"}});
    TranslateService service;
    EXPECT_EQ(run(service.translate(u"x"_s)), std::nullopt);
    GeneratedEnvironment::set({});
    EXPECT_EQ(run(service.translate(u"x"_s)), std::nullopt);
}

TEST(HoverExtensions, HighlightOnlyWhenEnabledAndWhileHovered) {
    // When switched off, both functions hand back the very widget they were given, with no
    // wrapper, so deleting it once is enough.
    auto* plain = new QLabel(u"a"_s);
    EXPECT_EQ(HoverExtensions::highlightOnHover(plain, false), plain);
    EXPECT_EQ(HoverExtensions::highlight(plain, false, Qt::red), plain);
    delete plain;

    std::unique_ptr<QWidget> wrapped(HoverExtensions::highlightOnHover(new QLabel(u"b"_s), true));
    auto* hover = qobject_cast<TranslateOnHover*>(wrapped.get());
    ASSERT_NE(hover, nullptr);
    // rgb() leaves out the alpha, which is why it is checked on its own below, with a tolerance
    // because QColor stores it in integer steps.
    EXPECT_EQ(hover->hoverColor().rgb(), QColor(0x3D, 0xAD, 0xF2).rgb());
    EXPECT_NEAR(hover->hoverColor().alphaF(), 0.3, 0.01);
    EXPECT_FALSE(hover->isHovered());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // sendEvent delivers at once, so the state can be read on the next line without a shown window
    // or a running event loop.
    QApplication::sendEvent(hover, &enter);
    EXPECT_TRUE(hover->isHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hover, &leave);
    EXPECT_FALSE(hover->isHovered());

    std::unique_ptr<QWidget> boxed(HoverExtensions::highlight(new QLabel(u"c"_s), true, Qt::red));
    EXPECT_EQ(qobject_cast<HighlightBox*>(boxed.get())->color(), QColor(Qt::red));
}

}  // namespace
