#pragma once

#include "app/enum/ga_events.h"
#include "app/model/device.h"
#include "app/ui/mobile_main/dashboard_screen/learning_card_widget.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QVariantAnimation;
class KsIconButton;

// The parent home's carousel of learning cards, one card per page: dragged with the
// mouse, moved with Left and Right, the dots or the chevrons. A finished card's last
// step and a rating move the card on through the learning-cards service; a second
// linked device marks the device-linking card as carried out.
class ParentsLeaningCards : public QWidget {
    Q_OBJECT
public:
    using AvailableCards = std::vector<std::pair<LearningCard, LearningCardStatus>>;
    struct Dependencies {
        LiveSource<Account> account;
        LiveSource<std::vector<Device>> devices;
        std::function<AvailableCards(const Account&)> availableCards;
        std::function<void()> preloadImages;
        LearningCardProgress progress;
        std::function<void(GaEvents, platform::ValueMap)> logEvent;
        // The learning-cards page for the account; the history button is left out when none.
        std::function<void(QWidget* from, const QString& accountId)> openLearningCards;
        RatingWidget::AskComment askComment;
        // The tour's target and its readiness count (the desktop only).
        std::function<void(QWidget* firstCard)> markTourTarget;
        std::function<void()> tourTargetReady;
        std::function<qint64()> monotonicMs;
    };

    static constexpr double kAspectRatio = 1.875;
    static constexpr int kPageAnimationMs = 300;
    static constexpr int kReadinessDelayMs = 600;
    static constexpr int kCardSpacing = 24;

    explicit ParentsLeaningCards(Dependencies dependencies, QWidget* parent = nullptr);
    ~ParentsLeaningCards() override;

    const AvailableCards& cards() const { return cards_; }
    int page() const { return page_; }
    // Whether the account has arrived with at least one card.
    bool isShowingCards() const { return account_ && !cards_.empty(); }
    // Moves to `page` (clamped), with the page animation unless `animate` is false.
    void goToPage(int page, bool animate = true);
    // The card on page `index`, or null.
    LearningCardWidget* cardAt(int index) const;
    // The readiness timer's work: once 600 ms have passed on the clock after the cards
    // came, tells the tour its target is there when the first card has a size.
    void onReadinessDelay();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setAccount(const std::optional<Account>& account);
    void setListOfDevices(const std::optional<std::vector<Device>>& devices);
    void rebuild();
    void placeStrip();
    void refreshControls();
    void onCompleted(const LearningCard& card, std::optional<LearningCardRating> rating);
    int carouselHeight() const;

    Dependencies dependencies_;
    std::optional<Account> account_;
    AvailableCards cards_;
    int page_ = 0;
    qreal offset_ = 0;  // the strip's x shift in pixels while dragged or animated
    bool dragging_ = false;
    bool dragged_ = false;
    QPoint pressAt_;
    qint64 readinessDueMs_ = -1;
    QWidget* viewport_ = nullptr;
    QWidget* strip_ = nullptr;
    std::vector<LearningCardWidget*> cardWidgets_;
    KsIconButton* history_ = nullptr;
    QWidget* controls_ = nullptr;
    KsIconButton* previous_ = nullptr;
    KsIconButton* next_ = nullptr;
    QHBoxLayout* dots_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
    QTimer readinessTimer_;
    SubscriptionBag subscriptions_;
};
