/*
 * Specialises the shared category form with a green accent, a description and one extra head
 * action. open() shows the dialog in a popup, suspends until a result arrives and hands back the
 * category or nothing. The extra action waits for the account: the subscription made in the
 * constructor sets accountLoaded_ and redraws, and addHeadActions() checks that flag before adding
 * the button.
 */
#include "app/ui/app_categories/allways_allowed_app_category_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_app_categories"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// The green of the always-allowed category.
const QColor kAlwaysAllowedGreen = KitColors::kHealthGood;

QWidget* alwaysAllowedDescription() {
    auto* text = new MarkdownText(loc(u"always_allowed_apps_dialog_short_description"_s),
                                  {.textStyle = TextStyle{.color = KitColors::kTextLabel, .fontSize = 14}});
    text->setObjectName(u"tid_always_allowed_description"_s);
    return text;
}

}  // namespace

// The base is initialised before the members, so dependencies.form is read before the whole struct
// is moved into alwaysDependencies_.
AlwaysAllowedAppCategoryDialog::AlwaysAllowedAppCategoryDialog(AppCategory category, Dependencies dependencies,
                                                               QWidget* parent)
    : AppCategoryForm(std::move(category), u"AlwaysAllowedAppCategoryDialog"_s,
                      Accent{kAlwaysAllowedGreen, kAlwaysAllowedGreen}, dependencies.form, parent),
      alwaysDependencies_(std::move(dependencies)) {
    setObjectName(u"tid_always_allowed_dialog"_s);
    if (alwaysDependencies_.account)
        subscriptions_.add(alwaysDependencies_.account([this](const std::optional<Account>& account) {
            // Only the first account that is present counts; empty values and later updates return
            // here, so this handler redraws at most once.
            if (!account || accountLoaded_) return;
            accountLoaded_ = true;
            redraw();
        }));
    buildFrame(loc(u"manage_always_allowed_apps"_s, u"drawer_mobile"_s), alwaysAllowedDescription());
}

// The handler captures this and touches accountLoaded_, so the subscription is dropped before this
// class's members are destroyed.
AlwaysAllowedAppCategoryDialog::~AlwaysAllowedAppCategoryDialog() { subscriptions_.clear(); }

QCoro::Task<std::optional<AppCategory>> AlwaysAllowedAppCategoryDialog::open(QWidget* from, AppCategory category,
                                                                             Dependencies dependencies) {
    auto* dialog = new AlwaysAllowedAppCategoryDialog(std::move(category), std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<AppCategory> answer;
    // An empty result, or one holding another type, leaves the answer as nullopt.
    if (result && result->canConvert<AppCategory>()) answer = result->value<AppCategory>();
    co_return answer;
}

void AlwaysAllowedAppCategoryDialog::addHeadActions(QHBoxLayout* row, bool beforeBackup) {
    if (beforeBackup || !accountLoaded_) return;
    // An unset hasLearningCard counts as having no card.
    if (!alwaysDependencies_.hasLearningCard || !alwaysDependencies_.hasLearningCard()) return;
    row->addWidget(headAction(
        DialogIcons::kSchool, loc(u"3_4"_s, u"parent_learning_cards"_s),
        [this] {
            if (alwaysDependencies_.openLearningCard) alwaysDependencies_.openLearningCard(this);
        },
        this));
}
