#include "app/ui/mobile_get_started/onboarding_view.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OnboardingView::OnboardingView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_onboarding_view"_s);
    setAccessibleName(u"OnboardingView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"OnboardingView"_s, this), 0, Qt::AlignCenter);
}
