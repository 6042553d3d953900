/*
 * Wires the quiz page, the quiz player and editor popups, the Android app icon and a page of demo
 * widgets to the services. editQuiz and playQuiz build the dependencies that the quiz page, the
 * demo page and the popups share. fillOpeners registers the two popups with the current openers,
 * so it must run before other code asks for them there. The popups' tasks go to guarded together
 * with the widget they were opened from, and the rest of the work happens in callbacks. The
 * container is kept by pointer or reference and must outlive these widgets.
 */
#include "app/root/icon_routes.h"

#include "app/main/globals_provider.h"
#include "app/root/screen_routes.h"
#include "app/root/top_bar_routes.h"
#include "app/services/app_shared_preferences.h"
#include "app/services/application_service.h"
#include "app/services/firebase_storage_provider.h"
#include "app/services/corrected_clock.h"
#include "app/services/global_data_holder.h"
#include "app/services/image_upload_utils.h"
#include "app/services/log_service.h"
#include "app/services/quiz_service.h"
#include "app/services/record_query.h"
#include "app/services/time_service.h"
#include "app/root/picture_routes.h"
#include "app/widget/media_widget.h"
#include "app/ui/quizes/play_quiz_dialog.h"
#include "app/ui/quizes/quizzes_view.h"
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
        // With no ids there is nothing to look up, so a random sample of public questions is
        // returned. openPlayQuiz does not get here, since it handles an empty list itself.
        auto sample = quizzes.getRandomQuestions(IconRoutes::kQuizQuestionsAtOnce, {u"PUBLIC"_s});
        co_return co_await std::move(sample);
    }
    platform::ValueList wanted;
    // Firestore limits how many values an "in" filter may hold, so only the first
    // kQuizQuestionsAtOnce ids are asked for. Ids after that are left out without an error.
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
    // The query does not return documents in the order of the ids, so the outer loop runs over the
    // ids. An id that was not found is skipped, and an id given twice yields its question twice:
    // with a and b loaded, the ids b, a, x, b give b, a, b.
    for (const QString& id : ids)
        for (const QuizQuestion& question : *found)
            if (question.id == id) ordered.push_back(question);
    co_return ordered;
}

QCoro::Task<std::optional<QString>> iconRoutesDemoMedia(GlobalsProvider& container) {
    const auto bucket = AppSharedPreferences::storageBucketShareDrive();
    // No configured bucket is not treated as an error: it gives nullopt without a log entry,
    // unlike the failed request below.
    if (!bucket) co_return std::nullopt;
    auto asking = container.firebaseStorageProvider().instance().downloadUrl(
        *bucket, QString::fromUtf16(IconRoutes::kDemoAnimationPath));
    auto address = co_await std::move(asking);
    if (!address) {
        // The failure ends here as a warning; the caller gets nullopt and no reason.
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

std::function<QWidget*(QWidget*, const QString&)> IconRoutes::quizMedia(GlobalsProvider& container) {
    // The pointer is copied into the lambda, so the returned function depends on the container
    // alone and not on this local variable.
    GlobalsProvider* provider = &container;
    return [provider](QWidget* parent, const QString& url) -> QWidget* {
        // Quiz media have the same height of 150 in the editor and in the player, since both take
        // this factory.
        return new MediaWidget({.url = url, .height = 150}, PictureRoutes::mediaWidget(*provider), parent);
    };
}

std::function<void(const QString&)> IconRoutes::errorToast(GlobalsProvider& container) {
    GlobalsProvider* provider = &container;
    return [provider](const QString& text) {
        // The overlay is looked up at each error, not when the callback is built.
        TopToast::show(provider->toastOverlay(), {.text = text, .type = ToastType::ERROR});
    };
}

EditQuizDialog::Dependencies IconRoutes::editQuiz(GlobalsProvider& container) {
    ImageUploadUtils& uploads = container.imageUploadUtils();
    // The staff flag below is read once, when these dependencies are built, and an unknown flag
    // counts as not staff. A popup from openEditQuiz reads it anew at each opening, but the quiz
    // page takes one set of editor dependencies when it is made.
    const CorrectedClock& clock = container.timeService().clock();
    return {
        .now = [&clock] { return clock.now(); },
        .isStaff = container.globalDataHolder().isSuperAdmin.currentValue().value_or(false),
        .pickMedia =
            [&uploads] {
                // The two extension lists are joined, so a single picker offers both images and
                // videos.
                return uploads.showFilePickerPopUp(ImageUploadUtils::extImages() + ImageUploadUtils::extVideos());
            },
        .uploadMedia = [&uploads](PlatformFile file,
                                  QString name) { return uploads.uploadQuiz(std::move(file), std::move(name)); },
        .makeMedia = quizMedia(container),
        .showError = errorToast(container),
    };
}

PlayQuizDialog::Dependencies IconRoutes::playQuiz(GlobalsProvider& container) {
    QuizService& quizzes = container.quizService();
    const CorrectedClock& clock = container.timeService().clock();
    // loadRandom serves a player that was opened without questions; a caller that has its own
    // questions passes them to the dialog.
    return {
        .loadRandom = [&quizzes] { return quizzes.getRandomQuestions(PlayQuizDialog::kRandomQuestions, {u"PUBLIC"_s}); },
        .now = [&clock] { return clock.now(); },
        .makeMedia = quizMedia(container),
        .showError = errorToast(container),
    };
}

QuizzesView::Dependencies IconRoutes::quizzesView(GlobalsProvider& container) {
    QuizService& quizzes = container.quizService();
    const CorrectedClock& clock = container.timeService().clock();
    GlobalsProvider* provider = &container;
    return {
        .questions = [&quizzes](QString audience, std::function<void(std::vector<QuizQuestion>)> onQuestions) {
            // The single audience becomes a one-element list. The view's callback is moved into
            // the stream's handler and so lives as long as the handler does; it takes its list by
            // value, so each delivery hands the view its own copy.
            return quizzes.quizzesQuestionsStream(
                {audience}, [onQuestions = std::move(onQuestions)](const std::vector<QuizQuestion>& all) {
                    onQuestions(all);
                });
        },
        .save = [&quizzes](QuizQuestion question) { return quizzes.saveAndWait(std::move(question)); },
        .remove = [&quizzes](QuizQuestion question) { return quizzes.removeAndWait(std::move(question)); },
        .randomQuestions =
            [&quizzes] { return quizzes.getRandomQuestions(PlayQuizDialog::kRandomQuestions, {u"PUBLIC"_s}); },
        .now = [&clock] { return clock.now(); },
        .editor = editQuiz(container),
        .player = playQuiz(container),
        .toast =
            [provider](const QString& text, bool error) {
                // The view tells only success from failure, and the flag is turned into the
                // toast's type here.
                TopToast::show(provider->toastOverlay(),
                               {.text = text, .type = error ? ToastType::ERROR : ToastType::SUCCESS});
            },
        .table = ScreenRoutes::dataTable(container),
    };
}

QWidget* IconRoutes::makeQuizzesPage(GlobalsProvider& container, QWidget* parent) {
    return new QuizzesView(quizzesView(container), parent);
}

DemoWidgetsList::Dependencies IconRoutes::demoWidgetsList(GlobalsProvider& container) {
    GlobalsProvider* provider = &container;
    // Unlike in the quiz editor, the staff flag is a live source here, so the page can follow a
    // change while it is open.
    return {
        .isStaff = liveSourceOf(container.globalDataHolder().isSuperAdmin),
        .loadPublicQuestion = [&quizzes =
                                   container.quizService()] { return quizzes.getRandomQuestions(1, {u"PUBLIC"_s}); },
        .demoMediaAddress = [provider] { return iconRoutesDemoMedia(*provider); },
        .makeQuizEditor = [provider](const QuizQuestion& question, QWidget* parent) -> QWidget* {
            // The editor's dependencies are built when the page asks for it, so its staff flag is
            // the current one at that time.
            return new EditQuizDialog(editQuiz(*provider), question, parent);
        },
        .makeQuizPlayer = [provider](const std::vector<QuizQuestion>& questions, int pauseAfterAnswerMs,
                                     QWidget* parent) -> QWidget* {
            return new PlayQuizDialog(playQuiz(*provider), {.questions = questions, .delayMs = pauseAfterAnswerMs},
                                      parent);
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
    // This is used both at once and from the callback after loading, so it is copied and captures
    // no local variable of this function by reference. An unset list asks the player to draw its
    // own questions; an empty list does not.
    const auto show = [from, &container](std::optional<std::vector<QuizQuestion>> questions, int delayMs) {
        // A QPointer turns null when the widget is destroyed, so the check after showInPopup does
        // not touch a player that is already gone.
        QPointer<PlayQuizDialog> player =
            new PlayQuizDialog(playQuiz(container), {.questions = std::move(questions), .delayMs = delayMs});
        guarded(from, PopupStack::showInPopup(from, player), [](const BlurredPopup::Result&) {});
        // The popup layer around the player exists only once showInPopup has placed it there, so
        // Escape can be allowed only after that call.
        if (player)
            if (auto* layer = BlurredPopup::containing(player)) layer->setClosableByEscape(true);
    };
    // Without ids the player draws its own random questions behind its spinner.
    if (args.questionIds.isEmpty()) {
        show(std::nullopt, pause);
        return;
    }
    // The player is not created until the questions have arrived, so nothing appears while they
    // load.
    guarded(from, iconRoutesQuestions(container, args.questionIds),
            [pause, &container, show](const platform::Expected<std::vector<QuizQuestion>>& loaded) {
                // A failed load shows a toast and still opens the player. It is given an empty
                // list and not an unset one, which would make it play random questions in place of
                // those asked for.
                if (!loaded) errorToast(container)(locText(u"quizzes"_s, u"quiz_is_empty"_s));
                show(loaded ? *loaded : std::vector<QuizQuestion>{}, pause);
            });
}

void IconRoutes::openEditQuiz(GlobalsProvider& container, QWidget* from, const QuizQuestion& question) {
    QPointer<EditQuizDialog> editor = new EditQuizDialog(editQuiz(container), question);
    QuizService& quizzes = container.quizService();
    // Held by value and copied into both callbacks, because this function has returned long before
    // the save ends.
    const auto failed = errorToast(container);
    guarded(from, PopupStack::showInPopup(from, editor), [from, &quizzes, failed](const BlurredPopup::Result& result) {
        // A popup closed without a question, or with a result of another type, leaves nothing to
        // save.
        if (!result || !result->canConvert<QuizQuestion>()) return;
        // Saving starts after the editor has closed, so a failure can be told only by a toast and
        // the edited text is no longer on screen. A successful save shows nothing.
        guarded(from, quizzes.saveAndWait(result->value<QuizQuestion>()), [failed](const platform::Expected<void>& saved) {
            if (!saved) failed(saved.error().message);
        });
    });
    // As with the player, the layer is looked for after the popup is shown, and the editor may
    // already be gone by then.
    if (editor)
        if (auto* layer = BlurredPopup::containing(editor)) layer->setClosableByEscape(true);
}

void IconRoutes::fillOpeners(GlobalsProvider& container) {
    // Only these two entries are replaced; the other openers keep what they were given. The stored
    // lambdas refer to the container, so they must not be called after it is destroyed.
    Openers& openers = Openers::current();
    openers.playQuiz = [&container](QWidget* from, const Openers::PlayQuiz& args) {
        openPlayQuiz(container, from, args);
    };
    openers.editQuiz = [&container](QWidget* from, const QuizQuestion& question) {
        openEditQuiz(container, from, question);
    };
}
