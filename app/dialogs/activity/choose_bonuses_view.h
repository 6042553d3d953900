#pragma once

#include "app/enum/toast_type.h"
#include "app/model/activity.h"
#include "app/model/bonus.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QSpinBox;

// What the bonus chooser is opened with: the activity and whether saving approves it.
struct ChooseBonusesDialogArguments {
    bool save = true;
    Activity activity;
};

// The parent sets how many times an activity was done and which bonuses apply; saving
// approves it and tells the outcome.
class ChooseBonusesView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::vector<Bonus> bonuses;  // the family's bonuses
        bool isManager = false;      // the signed-in member manages the family
        // Approves with the times done set on the activity: none once done, else the error text.
        std::function<QCoro::Task<std::optional<QString>>(Activity activity, std::vector<Bonus> bonuses)> approve;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    ChooseBonusesView(Dependencies dependencies, ChooseBonusesDialogArguments arguments, QWidget* parent = nullptr);

    int timesDone() const;
    std::vector<Bonus> chosenBonuses() const;
    void save();

Q_SIGNALS:
    void saved();

private:
    Dependencies dependencies_;
    ChooseBonusesDialogArguments arguments_;
    QSpinBox* times_ = nullptr;
    std::vector<QCheckBox*> boxes_;
    bool saving_ = false;
};
