/*
 * Builds one gallery page with the rating prompts and the rating widget in a set of fixed states.
 * The helpers create a fresh widget with default-constructed arguments, bring it to the wanted
 * star count through the widget's own public call, and then wrap it in a surface frame of fixed
 * size. The page builder puts the results into captioned sections, and the registration at the end
 * ties it to the page name.
 */
#include "app/dialogs/app_rating/follow_up_app_rating_prompt.h"
#include "app/dialogs/app_rating/initial_app_rating_prompt.h"
#include "app/ui/mobile_main/dashboard_screen/rating_widget.h"
#include "app/widget/theme/kit_colors.h"
#include "tests/gallery/gallery_registry.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A dialog on the surface it is shown over, at a fixed size.
QWidget* appRatingGalleryFrame(QWidget* dialog, QSize size) {
    return gallery::surfaceFrame(dialog, size);
}

QWidget* appRatingGalleryInitial(int stars) {
    auto* prompt = new InitialAppRatingPrompt({});
    // Zero means that no star is pressed at all, so the prompt stays as it was constructed.
    if (stars > 0) prompt->pressStar(stars);
    // The frame height follows the star count: 0 and 5 get 300 pixels, 2 and 4 get 460.
    return appRatingGalleryFrame(prompt, QSize(520, stars == 0 || stars == 5 ? 300 : 460));
}

QWidget* appRatingGalleryWidget(int stars) {
    auto* widget = new RatingWidget({}, {});
    if (stars > 0) widget->select(stars);
    return appRatingGalleryFrame(widget, QSize(320, 80));
}

QWidget* buildAppRatingGalleryPage() {
    return gallery::page(
        {gallery::section(u"Initial prompt"_s, {{u"none"_s, appRatingGalleryInitial(0)},
                                                {u"2 stars"_s, appRatingGalleryInitial(2)},
                                                {u"4 stars"_s, appRatingGalleryInitial(4)},
                                                {u"5 stars"_s, appRatingGalleryInitial(5)}}),
         gallery::section(u"Follow-up prompt"_s,
                          {{u"follow-up"_s, appRatingGalleryFrame(new FollowUpAppRatingPrompt({}), QSize(520, 240))}}),
         gallery::section(u"Rating widget"_s, {{u"empty"_s, appRatingGalleryWidget(0)},
                                               {u"4 stars"_s, appRatingGalleryWidget(4)},
                                               {u"feedback dialog"_s,
                                                appRatingGalleryFrame(new ElaborateDialog(), QSize(460, 360))}})});
}

}  // namespace

KESTROVA_GALLERY_PAGE(app_rating, buildAppRatingGalleryPage)
