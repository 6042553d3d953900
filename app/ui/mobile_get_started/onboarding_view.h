#pragma once

#include "app/enum/ga_events.h"
#include "app/model/account.h"
#include "app/model/activity_template.h"
#include "app/model/onboarding_entity.h"
#include "app/widget/base/base_state.h"
#include "app/widget/live_source.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/value/value.h"

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class InputField;
class OnboardingActivitiesStep;
class OnboardingKidsStep;
class ProgressButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class CheckboxTextField;
class WaitingScreen;

// The onboarding wizard ("/onboarding") of a family the service has just created: the
// parent's details and how they heard of us, the children, a starter activity each,
// testimonials and a comparison. The record is saved after every forward step so the
// wizard resumes at its first incomplete part; the last step submits it, and the back end
// builds the family.
class OnboardingView : public BaseState {
    Q_OBJECT
public:
    struct Dependencies {
        // The live account: its stored traffic sources tick the details step's boxes.
        LiveSource<Account> account;
        // The account's templates as they change, or why they could not be read (already
        // logged); none while no account is bound.
        using Templates = platform::Expected<std::vector<ActivityTemplate>>;
        std::function<std::optional<platform::Subscription>(std::function<void(const Templates&)>)> templates;
        // The stored record; none when nothing (readable) is stored.
        std::function<QCoro::Task<std::optional<OnboardingEntity>>()> loadRecord;
        // Stores the record; false when the write failed (already logged).
        std::function<QCoro::Task<bool>(OnboardingEntity record)> saveRecord;
        std::function<QCoro::Task<void>()> cleanRecord;
        // The query part of the address the App was opened at; none on the desktop.
        std::function<std::optional<QString>()> urlQueryParams;
        // Sets fields of the account; not awaited, a failure is logged by the service.
        std::function<void(const QString& accountId, const platform::ValueMap& fields)> updateAccount;
        // Builds the family from the record: none on success, else what failed.
        std::function<QCoro::Task<std::optional<QString>>(OnboardingEntity record, QString accountId)> submit;
        std::function<void(GaEvents event)> logEvent;
        // The account's sign-out behind its confirmation; told whether it was confirmed.
        std::function<QCoro::Task<void>(std::function<void(bool confirmed)> told)> signOutWithConfirm;
        std::function<void()> navigateToSplash;
        // Replaces the whole navigator stack with the route.
        std::function<void(const QString& route)> replaceTo;
        // Where a submitted family goes next.
        QString finishedRoute;
        // The public website's testimonials page, opened in the browser.
        QUrl testimonialsUrl;
        std::function<void(const QUrl& url)> openUrl;
        std::function<QWidget*(std::function<void()> onLanguageApplied, QWidget* parent)> makeLangSelector;
    };

    static constexpr double kHeaderMarginShare = 0.048;
    static constexpr double kBodyMarginShare = 0.08;
    static constexpr double kNextWidthShare = 0.24;
    static constexpr int kDotGap = 16;
    static constexpr int kLargeDot = 12;
    static constexpr int kSmallDot = 7;

    OnboardingView(const AccountFacts& facts, Dependencies dependencies, QWidget* parent = nullptr);
    ~OnboardingView() override;

    // The steps the wizard walks for `record`: ACTIVITIES only when it has a child.
    static std::vector<OnboardingStep> getAllowedSteps(const OnboardingEntity& record);

    // State, as tests and the gallery read it.
    const std::optional<OnboardingEntity>& record() const { return record_; }
    OnboardingStep currentStep() const { return step_; }
    std::vector<OnboardingStep> allowedSteps() const;
    const QStringList& trafficSources() const { return trafficSources_; }
    bool submitting() const { return submitting_; }
    bool goingBack() const { return goingBack_; }
    // Whether the steps are shown (not the waiting screen).
    bool showsSteps() const;
    // The dots as drawn: for each, whether it is large and whether it is lit.
    struct Dot {
        bool large = false;
        bool lit = false;
    };
    std::vector<Dot> dots() const;
    // The step's body shown now (its form).
    QWidget* stepBody() const { return body_; }

    // The Next button's action and the Back press.
    QCoro::Task<void> nextStep();
    QCoro::Task<void> back();

    // For the gallery: shows `step` of `record` with `templates`, without any service.
    void showForGallery(OnboardingEntity record, OnboardingStep step, std::vector<ActivityTemplate> templates);

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFrame();
    void showWaiting();
    void rebuildTexts();
    void showStep(OnboardingStep step);
    QWidget* drawStep(OnboardingStep step);
    QWidget* introDetailsView();
    QWidget* detailsView();
    QWidget* introKidsView();
    QWidget* kidsView();
    QWidget* activitiesView();
    QWidget* testimonialsView();
    QWidget* compareProductsView();
    void setRecordFromStep(const OnboardingEntity& record);
    void setTrafficSources(QStringList sources);
    void setTemplates(std::vector<ActivityTemplate> templates);
    bool validateStep();
    QCoro::Task<void> runNextStep();
    void showError(const QString& text);
    void logStep(OnboardingStep step);
    void placeMargins();
    void updateDots();
    void updatePicture();

    Dependencies dependencies_;
    std::optional<OnboardingEntity> record_;
    OnboardingStep step_ = OnboardingStep::INTRO_DETAILS;
    std::optional<std::vector<ActivityTemplate>> templates_;
    QStringList trafficSources_;
    QString urlQueryParams_;
    bool submitting_ = false;
    bool goingBack_ = false;
    bool nextRunning_ = false;
    bool galleryMode_ = false;

    QStackedLayout* pages_ = nullptr;
    WaitingScreen* waiting_ = nullptr;
    std::vector<std::optional<QString>> awaited_;
    QWidget* content_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* backButton_ = nullptr;
    QWidget* bodyHost_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* body_ = nullptr;
    std::optional<OnboardingStep> bodyStep_;
    QWidget* dotsRow_ = nullptr;
    ProgressButton* next_ = nullptr;
    QWidget* picture_ = nullptr;
    QWidget* bodyScroll_ = nullptr;
    InputField* nicknameField_ = nullptr;
    InputField* familyNameField_ = nullptr;
    std::vector<std::pair<QString, CheckboxTextField*>> sourceBoxes_;
    OnboardingKidsStep* kidsStep_ = nullptr;
    OnboardingActivitiesStep* activitiesStep_ = nullptr;
    platform::Subscription templatesSubscription_;
};
