/*
 * Makes the header button that starts a new activity through the registered opener, or returns
 * nullptr when there is none.
 */
#include "app/ui/activities/add_activity_button.h"

#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/theme/button_styles.h"

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kAddActivityGlyph = 0xe145;  // add
}  // namespace

QWidget* makeAddActivityButton(QWidget* parent, const std::optional<QString>& forAvatar) {
    if (!Openers::current().createActivity) return nullptr;
    // The press looks the opener up again, since it may have been replaced or removed after the
    // button was made. `forAvatar` is copied, because the caller's reference need not last until
    // then.
    return new ProgressButton({.testId = u"btn-add-activity"_s,
                               .onPressed =
                                   [parent, forAvatar] {
                                       if (const auto& open = Openers::current().createActivity)
                                           open(parent, forAvatar);
                                   },
                               .style = ButtonStyles::PRIMARY_OUTLINED(),
                               .text = locText(u"page_activity"_s, u"add_activity_new"_s),
                               .icon = kAddActivityGlyph,
                               .height = 36,
                               .width = 140},
                              parent);
}
