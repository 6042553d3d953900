#include "app/dialogs/activity/choose_bonuses_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_fonts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"activity_mobile_widget"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr int kChooseBonusesMaxTimes = 99;

QCoro::Task<std::optional<QString>> chooseBonusesApprove(ChooseBonusesView::Dependencies deps, Activity activity,
                                                         std::vector<Bonus> bonuses) {
    auto approving = deps.approve(std::move(activity), std::move(bonuses));
    std::optional<QString> failure = co_await std::move(approving);
    co_return failure;
}

}  // namespace

ChooseBonusesView::ChooseBonusesView(Dependencies dependencies, ChooseBonusesDialogArguments arguments, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_choose_bonuses_view"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(12);
    auto* title = new QLabel(arguments_.activity.instance.name, this);
    title->setFont(KitFonts::bold(18));
    title->setWordWrap(true);
    column->addWidget(title);
    auto* form = new QFormLayout;
    times_ = new QSpinBox(this);
    times_->setObjectName(u"tid_choose_bonuses_times"_s);
    times_->setRange(1, kChooseBonusesMaxTimes);
    times_->setValue(int(std::clamp<qint64>(arguments_.activity.instance.multiply, 1, kChooseBonusesMaxTimes)));
    times_->setAccessibleName(loc(u"times_done"_s));
    form->addRow(loc(u"times_done"_s), times_);
    column->addLayout(form);
    for (const Bonus& bonus : dependencies_.bonuses) {
        auto* box = new QCheckBox(bonus.name, this);
        box->setObjectName(u"tid_choose_bonuses_bonus_"_s + bonus.id.value_or(QString()));
        boxes_.push_back(box);
        column->addWidget(box);
    }
    auto* saveButton = new ProgressButton({.testId = u"tid_choose_bonuses_save"_s,
                                           .onPressed = [this] { save(); },
                                           .style = ButtonStyles::PINK(),
                                           .text = loc(u"save"_s, u"global"_s)},
                                          this);
    column->addWidget(saveButton);
}

int ChooseBonusesView::timesDone() const { return times_->value(); }

std::vector<Bonus> ChooseBonusesView::chosenBonuses() const {
    std::vector<Bonus> chosen;
    for (std::size_t i = 0; i < boxes_.size() && i < dependencies_.bonuses.size(); ++i)
        if (boxes_[i]->isChecked()) chosen.push_back(dependencies_.bonuses[i]);
    return chosen;
}

void ChooseBonusesView::save() {
    if (saving_ || !dependencies_.approve) return;
    saving_ = true;
    ActivityInstance instance = arguments_.activity.instance;
    instance.multiply = timesDone();
    const Activity activity = arguments_.activity.copyWith({.instance = instance});
    guarded(this, chooseBonusesApprove(dependencies_, activity, chosenBonuses()),
            [this](const std::optional<QString>& failure) {
                saving_ = false;
                if (dependencies_.showToast) {
                    if (failure)
                        dependencies_.showToast(*failure, ToastType::ERROR);
                    else
                        dependencies_.showToast(
                            loc(dependencies_.isManager ? u"activity_approved_new"_s : u"activity_completed_new"_s),
                            ToastType::SUCCESS);
                }
                if (failure) return;
                Q_EMIT saved();
                if (BlurredPopup* popup = BlurredPopup::containing(this)) popup->finish(QVariant(true));
            });
}
