#include "app/root/icon_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/root/top_bar_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/application_service.h"
#include "app/services/firebase_storage_provider.h"
#include "app/services/global_data_holder.h"
#include "app/services/log_service.h"
#include "app/services/quiz_service.h"
#include "app/services/record_query.h"
#include "app/ui/quizes/play_quiz_dialog.h"
#include "app/ui/super_admin/super_admin_dashboard_view.h"
#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "platform/firestore/firestore.h"
#include "platform/storage/storage.h"

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<platform::Expected<std::vector<QuizQuestion>>> iconRoutesQuestions(GlobalsProvider& container,
                                                                               QStringList ids) {
    QuizService& quizzes = container.quizService();
    if (ids.isEmpty()) {
        auto sample = quizzes.getRandomQuestions(IconRoutes::kQuizQuestionsAtOnce, {u"PUBLIC"_s});
        co_return co_await std::move(sample);
    }
    platform::ValueList wanted;
    for (const QString& id : ids.mid(0, IconRoutes::kQuizQuestionsAtOnce)) wanted.push_back(platform::Value(id));
    const record_query::Reader<QuizQuestion> read = QuizQuestion::fromDocumentSnapshot;
    auto loaded = record_query::get<QuizQuestion>(
        quizzes.quizzesQuestionsCol().where(platform::firestore::FieldPath::documentId(), u"in",
                                            platform::Value(std::move(wanted))),
        u"IconRoutes.playQuizQuestions"_s, read, container.logService(), record_query::OnFailure::LogAndSkip);
    auto found = co_await std::move(loaded);
    if (!found) co_return found.error();
    // In the order asked for.
    std::vector<QuizQuestion> ordered;
    for (const QString& id : ids)
        for (const QuizQuestion& question : *found)
            if (question.id == id) ordered.push_back(question);
    co_return ordered;
}

QCoro::Task<std::optional<QString>> iconRoutesDemoMedia(GlobalsProvider& container) {
    const auto bucket = AppSharedPreferences::storageBucketShareDrive();
    if (!bucket) co_return std::nullopt;
    auto asking = container.firebaseStorageProvider().instance().downloadUrl(
        *bucket, QString::fromUtf16(IconRoutes::kDemoAnimationPath));
    auto address = co_await std::move(asking);
    if (!address) {
        container.logService().warnN(u"The demo picture has no address: "_s + address.error().message,
                                     platform::ValueMap{{u"methodName"_s, platform::Value(u"demoMediaAddress"_s)}});
        co_return std::nullopt;
    }
    const QString found = *address;
    co_return found;
}

}  // namespace

AndroidAppIcon::Dependencies IconRoutes::androidAppIcon(GlobalsProvider& container) {
    ApplicationService& applications = container.applicationService();
    return {.appInfo = [&applications](QString packageId) {
        return applications.sharedAndroidAppInfo(std::move(packageId));
    }};
}

EditQuizDialog::Dependencies IconRoutes::editQuiz(GlobalsProvider& container) {
    QuizService& quizzes = container.quizService();
    return {.save = [&quizzes](const QuizQuestion& question) { quizzes.save(question); }};
}

DemoWidgetsList::Dependencies IconRoutes::demoWidgetsList(GlobalsProvider& container) {
    GlobalsProvider* provider = &container;
    return {
        .isStaff = liveSourceOf(container.globalDataHolder().isSuperAdmin),
        .loadPublicQuestion = [&quizzes =
                                   container.quizService()] { return quizzes.getRandomQuestions(1, {u"PUBLIC"_s}); },
        .demoMediaAddress = [provider] { return iconRoutesDemoMedia(*provider); },
        .makeQuizEditor = [provider](const QuizQuestion& question, QWidget* parent) -> QWidget* {
            return new EditQuizDialog(editQuiz(*provider), question, parent);
        },
        .makeQuizPlayer = [](const std::vector<QuizQuestion>& questions, int pauseAfterAnswerMs,
                             QWidget* parent) -> QWidget* {
            return new PlayQuizDialog({.questions = questions, .pauseAfterAnswerMs = pauseAfterAnswerMs}, parent);
        },
        .showToast = [provider](const QString& text) { TopToast::show(provider->toastOverlay(), {.text = text}); },
        .wait = [](std::chrono::milliseconds wait) { return QCoro::sleepFor(wait); },
        .fields = ScreenRoutes::fieldDependencies(container),
    };
}

QWidget* IconRoutes::makeDevTools(GlobalsProvider& container, QWidget* parent) {
    return new DemoWidgetsList(demoWidgetsList(container), parent);
}

void IconRoutes::openPlayQuiz(GlobalsProvider& container, QWidget* from, const Openers::PlayQuiz& args) {
    const int pause = args.pauseAfterAnswerMs;
    guarded(from, iconRoutesQuestions(container, args.questionIds),
            [from, pause, &container](const platform::Expected<std::vector<QuizQuestion>>& loaded) {
                if (!loaded)
                    TopToast::show(container.toastOverlay(),
                                   {.text = locText(u"quiz"_s, u"error_loading"_s), .type = ToastType::ERROR});
                QPointer<PlayQuizDialog> player = new PlayQuizDialog(
                    {.questions = loaded ? *loaded : std::vector<QuizQuestion>{}, .pauseAfterAnswerMs = pause});
                guarded(from, PopupStack::showInPopup(from, player), [](const BlurredPopup::Result&) {});
                if (player)
                    if (auto* layer = BlurredPopup::containing(player)) layer->setClosableByEscape(true);
            });
}

void IconRoutes::openEditQuiz(GlobalsProvider& container, QWidget* from, const QuizQuestion& question) {
    QPointer<EditQuizDialog> editor = new EditQuizDialog(editQuiz(container), question);
    guarded(from, PopupStack::showInPopup(from, editor), [](const BlurredPopup::Result&) {});
    if (editor)
        if (auto* layer = BlurredPopup::containing(editor)) layer->setClosableByEscape(true);
}

void IconRoutes::fillOpeners(GlobalsProvider& container) {
    Openers& openers = Openers::current();
    openers.playQuiz = [&container](QWidget* from, const Openers::PlayQuiz& args) {
        openPlayQuiz(container, from, args);
    };
    openers.editQuiz = [&container](QWidget* from, const QuizQuestion& question) {
        openEditQuiz(container, from, question);
    };
}
