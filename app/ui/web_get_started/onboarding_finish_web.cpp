#include "app/ui/web_get_started/onboarding_finish_web.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OnboardingFinishWeb::OnboardingFinishWeb(QWidget* parent) : QWidget(parent) {
    setObjectName(u"tid_onboarding_finish_web"_s);
    setAccessibleName(u"OnboardingFinishWeb"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"OnboardingFinishWeb"_s, this), 0, Qt::AlignCenter);
}
