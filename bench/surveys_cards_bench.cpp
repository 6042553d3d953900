// The staff's results of one survey and the learning-cards search.
//
// SurveyResultsFirstPaint: the results block of one staff survey that every family voted
// on, at 1k, 10k and 100k votes in the store: made, its votes query answered, the first
// figures shown and the block grabbed. Target: under 100 ms at 10k.
// LearningCardsSearchKeystroke: one change of the search text over every step of every
// built-in card in English (markdown to plain text, the match and the snippets). Target:
// under 16 ms, a frame.
//
//   kestrova_bench --benchmark_filter='SurveyResults|LearningCardsSearch'

#include "app/services/firestore_provider.h"
#include "app/services/learning_cards_service.h"
#include "app/services/log_service.h"
#include "app/services/survey_service.h"
#include "app/ui/mobile_main/dashboard_screen/learning_cards_search.h"
#include "app/ui/surveys/survey_results.h"
#include "app/utils/loc_key.h"
#include "app/utils/localisation_new.h"
#include "bench/bench_support.h"
#include "platform/backend/document_indexes.h"
#include "platform/firestore/firestore.h"
#include "platform/value/value_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace platform;
using namespace platform::firestore;

namespace {

QString surveysBenchDirectory() {
    const QString dir = qEnvironmentVariableIsSet("KESTROVA_BENCH_DIR") ? qEnvironmentVariable("KESTROVA_BENCH_DIR")
                                                                        : u"/tmp/kestrova-surveys-bench"_s;
    QDir().mkpath(dir);
    return dir;
}

std::vector<IndexDefinition> surveysBenchIndexes() {
    auto indexes = platform::documentIndexes();
    if (!indexes) std::abort();
    return *indexes;
}

// A store of `n` votes on the survey "staff" (one per family, four options, a few votes
// on an index that is no option), built once per size and kept between runs.
std::unique_ptr<Firestore> openSurveysBenchStore(qint64 n) {
    bench::application();
    const QString path = QDir(surveysBenchDirectory()).filePath(u"votes-%1.sqlite"_s.arg(n));
    if (!QFile::exists(path + u".done"_s)) {
        for (const QString& suffix : {u""_s, u"-wal"_s, u"-shm"_s}) QFile::remove(path + suffix);
        bench::seedDocuments(path, surveysBenchIndexes(), n, [](qint64 i) {
            const QString avatar = u"av%1"_s.arg(i, 7, 10, QChar(u'0'));
            return bench::SeedDocument{u"survey_votes/staff_"_s + avatar,
                                       ValueMap{{u"surveyId"_s, u"staff"_s},
                                                {u"avatarId"_s, avatar},
                                                {u"accountId"_s, u"acc%1"_s.arg(i)},
                                                {u"optionIndex"_s, Value(i % 97 == 0 ? qint64(9) : i % 4)},
                                                {u"userEmail"_s, u"parent%1@family.test"_s.arg(i)},
                                                {u"createdAt"_s, Value(Timestamp{1'700'000'000 + i, 0})}}};
        });
        QFile done(path + u".done"_s);
        done.open(QIODevice::WriteOnly);
    }
    Firestore::Options options;
    options.scheduleExpirySweeps = false;
    options.indexes = surveysBenchIndexes();
    auto opened = Firestore::open(path, options);
    if (!opened) std::abort();
    return std::move(*opened);
}

void SurveyResultsFirstPaint(benchmark::State& state) {
    auto store = openSurveysBenchStore(state.range(0));
    FirestoreProvider provider(*store);
    SurveyService surveys(provider, LogService::instance());
    Survey survey;
    survey.id = u"staff"_s;
    survey.mapKey = u"surveys::staff"_s;
    survey.enabled = true;
    const QStringList options{u"Daily"_s, u"Weekly"_s, u"Monthly"_s, u"Never"_s};
    const SurveyResults::VotesSource votes = [&surveys](const QString& id, SurveyResults::VotesListener listener) {
        return surveys.getVotesForSurveyStream(id, std::move(listener));
    };
    for (auto _ : state) {
        auto* results = new SurveyResults(survey, options, false, votes);
        results->resize(420, 260);
        while (!results->shownTally())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (results->shownTally()->total != state.range(0)) state.SkipWithError("not every vote was counted");
        QPixmap picture = results->grab();
        benchmark::DoNotOptimize(picture);
        delete results;
    }
}
BENCHMARK(SurveyResultsFirstPaint)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The English texts of the cards' steps, as the program shows them.
void loadSurveysBenchTexts() {
    QFile file(QString::fromUtf8(KESTROVA_SOURCE_DIR) + u"/app/assets/texts_en.json"_s);
    if (!file.open(QIODevice::ReadOnly)) std::abort();
    const auto parsed = platform::parseJson(QByteArrayView(file.readAll()));
    if (!parsed || !parsed->asMap()) std::abort();
    auto& table = LocalisationTables::defaultLocalisations();
    for (const auto& [address, text] : *parsed->asMap()) {
        const LocKey key = LocKey::fromMapKey(address);
        LocalisationNew entry;
        entry.pageKey = key.pageKey();
        entry.textKey = key.key();
        entry.value = text.asText() ? *text.asText() : QString();
        table.insert(address, entry);
    }
}

void LearningCardsSearchKeystroke(benchmark::State& state) {
    bench::application();
    loadSurveysBenchTexts();
    const std::vector<LearningCard> cards = LearningCardsService::generalList();
    qint64 steps = 0;
    for (const LearningCard& card : cards) steps += qint64(card.steps.size());
    const LearningCardsSearch::StepText stepText = [](const LearningCardStep& step) { return step.text.text(); };
    // A common word, so most steps give a snippet.
    for (auto _ : state) {
        auto results = LearningCardsSearch::search(cards, u"the"_s, stepText);
        benchmark::DoNotOptimize(results);
    }
    state.counters["steps"] = double(steps);
}
BENCHMARK(LearningCardsSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
