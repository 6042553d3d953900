#include "app/widget/guide/guide_wrapper.h"

#include "app/widget/coach_marks/guide_widget.h"

GuideTarget::GuideTarget(QString guideId, GuideDataHolder& holder, QWidget* view)
    : QObject(view), guideId_(std::move(guideId)), holder_(holder) {}

GuideTarget* GuideTarget::of(const QWidget* view) {
    return view ? view->findChild<GuideTarget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QWidget* GuideTarget::find(const QWidget* root, const QString& guideId) {
    if (!root) return nullptr;
    if (const GuideTarget* own = of(root); own && own->guideId() == guideId) return const_cast<QWidget*>(root);
    for (const GuideTarget* target : root->findChildren<GuideTarget*>()) {
        if (target->guideId() == guideId) return target->view();
    }
    return nullptr;
}

void GuideWrapper::mark(QWidget* view, const QString& guideId, GuideDataHolder& holder) {
    // A control marked again takes the new step rather than answering to two.
    delete GuideTarget::of(view);
    delete GuideWidget::of(view);
    new GuideTarget(guideId, holder, view);
    // The control answers its step with the coach-mark card.
    new GuideWidget(guideId, holder, view);
}
