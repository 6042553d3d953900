#pragma once

#include "app/routing/openers.h"
#include "app/ui/quizes/edit_quiz_dialog.h"
#include "app/ui/quizes/play_quiz_dialog.h"
#include "app/ui/quizes/quizzes_view.h"
#include "app/ui/super_admin/demo_widgets_list.h"
#include "app/widget/android_app_icon.h"

class GlobalsProvider;
class QWidget;

// What the icon and tag views, the quiz dialogs and the staff's demo page are given from
// the service container, and the registry slots that open the quiz dialogs.
namespace IconRoutes {

// Where the back end keeps the demo page's animated picture (the server publishes it
// under the same path of the share drive's bucket).
inline constexpr char16_t kDemoAnimationPath[] = u"distribution/demo/demo_animation.gif";
// The most questions the quiz player loads at once.
inline constexpr int kQuizQuestionsAtOnce = 10;

AndroidAppIcon::Dependencies androidAppIcon(GlobalsProvider& container);
// A question's picture or video, 150 high; an error toast.
std::function<QWidget*(QWidget*, const QString&)> quizMedia(GlobalsProvider& container);
std::function<void(const QString&)> errorToast(GlobalsProvider& container);
EditQuizDialog::Dependencies editQuiz(GlobalsProvider& container);
PlayQuizDialog::Dependencies playQuiz(GlobalsProvider& container);
// The staff's quiz bank ("/quizzes_super"): its writes awaited, each told in a toast.
QuizzesView::Dependencies quizzesView(GlobalsProvider& container);
QWidget* makeQuizzesPage(GlobalsProvider& container, QWidget* parent);
DemoWidgetsList::Dependencies demoWidgetsList(GlobalsProvider& container);

// The staff dashboard's "/dev_tools" page.
QWidget* makeDevTools(GlobalsProvider& container, QWidget* parent);

// Shows the player over `from`'s window with the named questions, loaded first, or
// without ids with ten random public ones that the player draws itself.
void openPlayQuiz(GlobalsProvider& container, QWidget* from, const Openers::PlayQuiz& args);
void openEditQuiz(GlobalsProvider& container, QWidget* from, const QuizQuestion& question);

// Fills the quiz dialogs' registry slots.
void fillOpeners(GlobalsProvider& container);

}  // namespace IconRoutes
