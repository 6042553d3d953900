/*
 * Puts a close button above a scrolling markdown text in a dialog of limited size. All of it is
 * set up in the constructor, and the dialog closes without a value.
 */
#include "app/dialogs/how_to_fix_dialog.h"

#include "app/widget/markdown/markdown_text.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HowToFixDialog::HowToFixDialog(const QString& markdown, QWidget* parent) : DialogFrame(parent) {
    setMaximumWidth(kWidth);
    setPreferredWidth(kWidth);
    setMaximumHeight(kMaxHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 24);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(30, 0, 12, 0);
    // The stretch takes the free width and so pushes the close button to the right edge.
    head->addStretch(1);
    head->addWidget(makeCloseButton([this] { closeWith(); }, u"global::close"_s));
    column->addLayout(head);
    auto* text = new MarkdownText(
        markdown,
        {.textStyle = TextStyle{.color = KitColors::kTextMuted, .fontSize = 14, .fontFamily = KitFonts::kRegular}},
        this);
    text->setObjectName(u"tid_how_to_fix_text"_s);
    text->setContentsMargins(30, 0, 30, 0);
    // A long guide scrolls inside the dialog's height.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"tid_how_to_fix_scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    // The text is resized to the viewport's width, so only its height can outgrow the area and
    // call for scrolling.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget() makes the scroll area the owner of the text, which was first created as a child
    // of the dialog.
    scroll->setWidget(text);
    column->addWidget(scroll, 1);
    setEscapeAction([this] { closeWith(); });
}
