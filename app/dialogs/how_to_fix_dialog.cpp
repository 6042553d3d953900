#include "app/dialogs/how_to_fix_dialog.h"

#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HowToFixDialog::HowToFixDialog(const QString& markdown, QWidget* parent) : DialogFrame(parent) {
    const QString title = locText(u"page_device_view"_s, u"how_to_fix_title"_s);
    setTitle(title);
    setMaximumWidth(600);
    setPreferredWidth(600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 24);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(30, 0, 16, 0);
    head->addWidget(titleLabel(u"dialog_title"_s, title, 20, this), 1);
    head->addWidget(makeCloseButton([this] { closeWith(); }));
    column->addLayout(head);
    auto* text = new MarkdownText(
        markdown,
        {.textStyle = TextStyle{.color = KitColors::kTextGrey, .fontSize = 14, .fontFamily = KitFonts::kRegular}},
        this);
    text->setObjectName(u"tid_how_to_fix_text"_s);
    text->setContentsMargins(30, 8, 30, 16);
    column->addWidget(text, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(30, 0, 30, 0);
    ProgressButton* ok = dialogButton(
        ButtonText::OK().mapKey(), ButtonText::OK().text(), ButtonStyles::PRIMARY(), [this] { closeWith(); }, this);
    row->addWidget(ok);
    column->addLayout(row);
    setSubmitButton(ok);
    setEscapeAction([this] { closeWith(); });
}
