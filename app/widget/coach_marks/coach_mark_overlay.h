#pragma once

#include "app/main/guide_data_holder.h"
#include "app/widget/coach_marks/guide_popup_coordinates.h"

#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class QLabel;

// The coach-mark layer over a whole window: a dark scrim with a framed hole over the
// target and the card beside it that explains the control, with previous, next or
// finish, close and a don't-show-again box. It blocks the window beneath while shown.
class CoachMarkOverlay : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> next;
        std::function<void()> prev;
        std::function<void()> close;
    };

    static constexpr int kHoleGrowth = 5;
    static constexpr int kFrameWidth = 3;
    static constexpr int kBottomClearance = 20;

    // Over `window`, which it covers; `target` is in the window's coordinates.
    CoachMarkOverlay(QWidget* window, const GuideEntity& step, const QRect& target, GuideDataHolder& holder,
                     Actions actions);

    // How far everything is drawn up so that a target below the window's edge shows.
    static int maybeScroll(const QRect& target, int screenHeight);

    const GuideEntity& step() const { return step_; }
    QRect hole() const;
    const GuidePopupCoordinates& coordinates() const { return coordinates_; }
    QWidget* card() const { return card_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildCard(GuideDataHolder& holder);
    void place();

    GuideEntity step_;
    QRect target_;
    Actions actions_;
    GuidePopupCoordinates coordinates_;
    int shift_ = 0;
    QWidget* card_ = nullptr;
    QLabel* description_ = nullptr;
};
