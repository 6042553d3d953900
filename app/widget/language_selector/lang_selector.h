#pragma once

#include "app/utils/lang_enum.h"
#include "app/widget/live_source.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/subscription_bag.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The language switch of the start pages: a globe and the current language's code.
// A click opens the menu of the languages users may choose under it, a right click at
// the pointer. Choosing one makes it the application's language, remembers it and
// reloads the texts behind a loading card in the new language. A change published
// elsewhere is followed without the card and without storing it again.
class LangSelector : public QAbstractButton {
    Q_OBJECT
public:
    struct Dependencies {
        LiveSource<LangEnum> language;               // the selected language
        std::function<QCoro::Task<void>()> sync;     // loads the selected language's texts
        std::function<void(LangEnum)> saveLanguage;  // selects it and stores it on the device
    };

    static constexpr int kWidth = 58;
    static constexpr std::chrono::seconds kLoadingTimeout{30};

    LangSelector(Dependencies dependencies, std::function<void(LangEnum)> onLanguageApplied, QWidget* parent = nullptr);
    ~LangSelector() override;

    std::optional<LangEnum> current() const { return current_; }
    // The open menu, or null.
    QMenu* menu() const { return menu_; }
    // The open loading card's layer, or null.
    BlurredPopup* loadingCard() const { return card_; }

    // The language stream's new value: applied after this turn when it differs.
    void setLocale(LangEnum language);
    // Opens the menu with its top-left corner at `at` (in global coordinates).
    void showLanguageMenu(const QPoint& at);
    // The card has waited its longest for the texts: it closes with an error toast;
    // the chosen language stays (what the card's timer calls).
    void loadingTimedOut();

    // The built-in line shown while the texts load, before any of them is there (also the
    // splash's first line).
    static QString loadingText(LangEnum language);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onApplyNewLanguage(LangEnum language, bool saveToPrefs);
    void showLoading(LangEnum language);
    void dismissLoadingDialog();

    Dependencies dependencies_;
    std::function<void(LangEnum)> onLanguageApplied_;
    std::optional<LangEnum> current_;
    QPointer<QMenu> menu_;
    QPointer<BlurredPopup> card_;
    QTimer loadingTimeout_;
    SubscriptionBag subscriptions_;
};
