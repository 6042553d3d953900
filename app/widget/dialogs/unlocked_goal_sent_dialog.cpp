/*
 * Lays out a fixed-width notice from top to bottom: title with close icon, a large glyph, a
 * description and an OK button. All of it happens in the constructor, and nothing changes
 * afterwards. The close icon, OK and Esc each close it without a value, so there is no answer to
 * read.
 */
#include "app/widget/dialogs/unlocked_goal_sent_dialog.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Declared before loc, which uses it as the default page.
const QString kLocPage = u"page_goal"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// The paper plane of a sent message, in the goals' green.
constexpr char16_t kUnlockedGoalSentGlyph = 0xe163;

}  // namespace

UnlockedGoalSentDialog::UnlockedGoalSentDialog(QWidget* parent) : DialogFrame(parent) {
    const QString title = loc(u"unlock_goal_sent_title"_s);
    setTitle(title);
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->addWidget(titleLabel(u"unlock_goal_sent_title"_s, title, 24, this), 1);
    // Aligned to the top so that the icon stays in the corner when the title is taller than it.
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"global::close"_s), 0, Qt::AlignTop);
    column->addLayout(head);
    column->addSpacing(24);
    // The picture is a character of the icon font, so its size comes from the font and its colour
    // from the palette's WindowText.
    auto* picture = new QLabel(MaterialIcons::glyph(kUnlockedGoalSentGlyph), this);
    picture->setFont(MaterialIcons::font(96));
    picture->setFixedWidth(125);
    picture->setAlignment(Qt::AlignCenter);
    QPalette green = picture->palette();
    green.setColor(QPalette::WindowText, KitColors::kSuccessGreen);
    picture->setPalette(green);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    QLabel* description =
        TextT(u"unlock_goal_sent_description"_s, loc(u"unlock_goal_sent_description"_s),
              TextStyle{.color = KitColors::kText, .fontSize = 16, .fontFamily = KitFonts::kRegular}, this);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    column->addWidget(description);
    column->addSpacing(16);
    ProgressButton* ok = dialogButton(
        ButtonText::OK().mapKey(), ButtonText::OK().text().toUpper(), ButtonStyles::PRIMARY(), [this] { closeWith(); },
        this);
    column->addWidget(ok);
    setSubmitButton(ok);
    setEscapeAction([this] { closeWith(); });
}
