// A random quiz from the shared bank as it grows: getRandomQuestions(10, ["PUBLIC"]) at
// 1k, 10k, 100k and 1M questions (nine in ten public, the rest community). The sample
// is two reads of at most ten rows each, so the figure should barely move with the
// bank's size. The files are built once under $KESTROVA_BENCH_DIR (default
// /tmp/kestrova-quiz-bench); the 1M file takes a few minutes.
//
// The staff's quizzes page at 1k, 10k and 100k questions of one audience: the public
// tab from the list's arrival to its first paint (target: 10k under 50 ms).
//
//   kestrova_bench --benchmark_filter=Quiz

#include "app/services/app_shared_preferences.h"
#include "app/services/firestore_provider.h"
#include "app/services/log_service.h"
#include "app/services/quiz_service.h"
#include "app/services/time_service.h"
#include "app/ui/quizes/quizzes_view.h"
#include "app/utils/value_stream_controller.h"
#include "bench/bench_support.h"
#include "platform/backend/document_indexes.h"
#include "platform/firestore/firestore.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;
using bench::settled;

namespace {

// Times two paths of the quiz feature: a random sample of ten drawn from a stored question bank,
// and the staff page painting a list handed to it in memory. The first opens a SQLite file through
// openQuizBank, which seeds it on first use and reuses it afterwards, and puts a provider and
// QuizService on top. The second touches no bank file: its questions reach the view through a
// stream. Both prepare their data before the timed loop.
QString quizDirectory() {
    const QString dir = qEnvironmentVariableIsSet("KESTROVA_BENCH_DIR") ? qEnvironmentVariable("KESTROVA_BENCH_DIR")
                                                                        : u"/tmp/kestrova-quiz-bench"_s;
    QDir().mkpath(dir);
    return dir;
}

QString quizPath(qint64 n) { return QDir(quizDirectory()).filePath(u"quiz-v2-%1.sqlite"_s.arg(n)); }

// A text in the form of an automatic document id.
QString quizRandomId(QRandomGenerator& random) {
    static const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s;
    QString id;
    // Each character draws from the caller's generator and advances it, so the ids depend on the
    // order of calls. bounded() excludes its upper end, which keeps the index inside the alphabet.
    for (int i = 0; i < 20; ++i) id.append(alphabet.at(int(random.bounded(alphabet.size()))));
    return id;
}

std::vector<IndexDefinition> quizIndexes() {
    auto indexes = platform::documentIndexes();
    if (!indexes) std::abort();
    return *indexes;
}

std::unique_ptr<Firestore> openQuizBank(qint64 n) {
    bench::application();
    // The marker, not the database itself, tells a complete bank from one whose seeding was cut
    // short. A finished file is reused as it stands, so a change to the documents below shows only
    // once the marker is removed or the file name changes.
    if (!QFile::exists(quizPath(n) + u".done"_s)) {
        // Clears what an interrupted build left, SQLite's -wal and -shm side files included: an
        // old log must not sit beside a new database.
        for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(quizPath(n) + suffix);
        QRandomGenerator random(42);
        bench::seedDocuments(quizPath(n), quizIndexes(), n, [&random](qint64 i) {
            const QString audience = i % 10 == 9 ? u"COMMUNITY"_s : u"PUBLIC"_s;
            return bench::SeedDocument{
                u"quizzes_questions/q%1"_s.arg(i, 8, 10, QChar(u'0')),
                ValueMap{{u"publishedTo"_s, Value(ValueList{Value(audience)})},
                         {u"questionText"_s, u"Question %1"_s.arg(i)},
                         {u"questionType"_s, u"SELECT_ONE"_s},
                         {u"kidAge"_s, Value(ValueList{Value(qint64(7 + i % 4))})},
                         {u"difficulty"_s, u"MEDIUM"_s},
                         {u"answersOptions"_s, Value(ValueList{Value(u"a"_s), Value(u"b"_s)})},
                         {u"correctAnswers"_s, Value(ValueList{Value(u"a"_s)})},
                         {u"createdAt"_s, Value(Timestamp{1'700'000'000 + i, 0})},
                         {u"random"_s, ValueMap{{u"0"_s, quizRandomId(random)}, {u"1"_s, quizRandomId(random)}}}}};
        });
        // Made last, after seeding has returned, so a run stopped halfway leaves no marker and the
        // next one starts again.
        QFile done(quizPath(n) + u".done"_s);
        done.open(QIODevice::WriteOnly);
    }
    Firestore::Options options;
    options.scheduleExpirySweeps = false;
    options.indexes = quizIndexes();
    auto opened = Firestore::open(quizPath(n), options);
    if (!opened) std::abort();
    return std::move(*opened);
}

// Declaration order matters here: quiz is built on provider and provider on *store, and locals are
// destroyed in reverse.
void QuizRandomSample(benchmark::State& state) {
    auto store = openQuizBank(state.range(0));
    FirestoreProvider provider(*store);
    TimeService time(AppSharedPreferences::instance());
    QuizService quiz(provider, LogService::instance(), time);
    for (auto _ : state) {
        auto sample = settled(quiz.getRandomQuestions(10, {u"PUBLIC"_s}));
        // Even the smallest bank has 900 public questions, so a sample short of ten is an error.
        // Testing the result first keeps size() off a failed one.
        if (!sample || sample->size() != 10) state.SkipWithError("the sample is not ten questions");
        benchmark::DoNotOptimize(sample);
    }
}
BENCHMARK(QuizRandomSample)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// For i = 4 this gives q00000004, SELECT_ONE, difficulty value 1; every third question, from i =
// 0, is INPUT_TEXT with difficulty value 0.
std::vector<QuizQuestion> quizPageQuestions(int count) {
    std::vector<QuizQuestion> questions;
    questions.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        QuizQuestion question = QuizQuestion::newInstance(Timestamp{1'700'000'000 + i, 0});
        question.id = u"q%1"_s.arg(i, 8, 10, QChar(u'0'));
        question.questionText = u"Question number %1?"_s.arg(i);
        question.questionType = i % 3 ? QuizQuestionType::SELECT_ONE : QuizQuestionType::INPUT_TEXT;
        question.answersOptions = {u"a"_s, u"b"_s, u"c"_s};
        question.correctAnswers = {u"a"_s};
        question.difficulty = QuizDifficulty(i % 3);
        questions.push_back(std::move(question));
    }
    return questions;
}

void QuizzesTabFirstPaint(benchmark::State& state) {
    bench::application();
    const std::vector<QuizQuestion> questions = quizPageQuestions(int(state.range(0)));
    ValueStreamController<std::vector<QuizQuestion>> stream(questions);
    for (auto _ : state) {
        auto* view = new QuizzesView({.questions = [&stream](QString, std::function<void(std::vector<QuizQuestion>)> on) {
            return stream.subscribe([on](const std::optional<std::vector<QuizQuestion>>& all) {
                if (all) on(*all);
            });
        }});
        view->resize(1200, 800);
        view->show();
        // The null test comes first because the rest dereference the table. Leaving before the
        // pass has ended and the model has filled would paint an incomplete list.
        while (!view->table() || view->table()->engine().isPassRunning() || !view->table()->engine().shownItems() ||
               view->table()->model().isFilling())
            QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view->grab());
        state.PauseTiming();
        delete view;
        // processEvents() does not deliver deferred deletions, so they are sent here, untimed;
        // otherwise objects released with deleteLater() would pile up across iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(QuizzesTabFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ArgName("questions")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000);

}  // namespace
