#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ProgressButton;
class QWidget;

// The blue Unlock button of a goal: "Unlock", a white gem and the price. When the
// child's gems fall short it is paler but still takes presses (to say why).
namespace UnlockGoalButton {

struct Options {
    QString testId;
    qint64 cost = 0;
    bool affordable = true;
    std::function<void()> onPressed;
    std::function<QCoro::Task<void>()> onPressedAsync;
    std::optional<int> width;
    std::optional<int> height;
};

ProgressButton* make(Options options, QWidget* parent);

}  // namespace UnlockGoalButton
