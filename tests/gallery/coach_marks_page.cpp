/*
 * Shows a coach mark card over a small window for three guide steps, with the target in a
 * different corner each time. One shared guide holder supplies the steps and serves the overlays.
 * Motion is reduced before the first window is built, so that the cards hold still for the
 * picture.
 */
#include "app/main/guide_data_holder.h"
#include "app/widget/coach_marks/coach_mark_overlay.h"
#include "app/widget/kit_motion.h"
#include "tests/gallery/gallery_registry.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
constexpr QSize kCoachGalleryWindow(640, 420);

// Built on first use and kept until the program ends, because coachGalleryStep hands out
// references into its data.
GuideDataHolder& coachGalleryHolder() {
    static GuideDataHolder holder;
    return holder;
}

// An unknown id gives the first step of the first sequence instead of failing, so a mistyped id
// shows up as the wrong card. That first sequence must not be empty.
const GuideEntity& coachGalleryStep(const QString& id) {
    for (const auto& sequence : coachGalleryHolder().sequences())
        for (const GuideEntity& entry : sequence)
            if (entry.id == id) return entry;
    return coachGalleryHolder().sequences().front().front();
}

// A small window with one control marked for `id`, placed at `at`, with its card shown.
QWidget* coachGalleryWindow(const QString& id, const QRect& at) {
    auto* window = new QWidget;
    window->setFixedSize(kCoachGalleryWindow);
    window->resize(kCoachGalleryWindow);
    window->setAutoFillBackground(true);
    auto* text = new QLabel(u"Family dashboard"_s, window);
    text->move(200, 200);
    auto* target = new QPushButton(u"Target"_s, window);
    // The overlay gets the same rectangle, in the window's coordinates, so the marked area and the
    // button coincide.
    target->setGeometry(at);
    // The layer the control's guide shows once its step comes.
    new CoachMarkOverlay(window, coachGalleryStep(id), at, coachGalleryHolder(), {});
    return window;
}

QWidget* buildCoachMarksGalleryPage() {
    KitMotion::setReduced(true);
    return gallery::page({
        gallery::section(
            u"Coach marks"_s,
            {{u"first step, top left"_s, coachGalleryWindow(u"mobile_guide_chat_icon"_s, {20, 20, 120, 36})},
             {u"middle step, bottom right"_s,
              coachGalleryWindow(u"mobile_guide_user_transactions_transfer"_s, {480, 340, 140, 40})},
             {u"last step"_s,
              coachGalleryWindow(u"mobile_guide_user_transactions_deposit_withdraw"_s, {20, 340, 140, 40})}}),
    });
}
}  // namespace

KESTROVA_GALLERY_PAGE(coach_marks, buildCoachMarksGalleryPage)
