/*
 * Builds a fixed-height bar with three icon buttons on the left and a Done button on the right,
 * each running the callback the caller supplied. The bar holds no editing logic. It paints its own
 * background as a box whose rounded top lies outside the widget, so only the bottom corners look
 * round.
 */
#include "app/widget/markdown/markdown_toolbar_new.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"markdown_toolbar"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kMarkdownToolbarBoldGlyph = 0xe238;    // format_bold
constexpr char16_t kMarkdownToolbarItalicGlyph = 0xe23f;  // format_italic
constexpr char16_t kMarkdownToolbarLinkGlyph = 0xe157;    // link

// Strong focus lets the button be reached by Tab as well as by click. The object name is a fixed
// identifier, separate from the translated tooltip.
KsIconButton* markdownToolbarButton(char16_t glyph, const QString& tooltip, const QString& name,
                                    std::function<void()> action, QWidget* parent) {
    auto* button = new KsIconButton(
        {.glyph = glyph, .onPressed = std::move(action), .tooltip = tooltip, .iconSize = 20, .padding = 6}, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}
}  // namespace

MarkdownToolbarNew::MarkdownToolbarNew(std::optional<QColor> color, Actions actions, QWidget* parent)
    : QWidget(parent), color_(color.value_or(KitColors::kSurface)) {
    setObjectName(u"zmarkdowntoolbar"_s);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 10, 2);
    row->setSpacing(0);
    // The buttons are created in the order they stand in the row, because Qt's default Tab order
    // follows creation.
    bold_ = markdownToolbarButton(kMarkdownToolbarBoldGlyph, loc(u"bold"_s), u"toolbar_bold_action"_s,
                                  std::move(actions.bold), this);
    italic_ = markdownToolbarButton(kMarkdownToolbarItalicGlyph, loc(u"italic"_s), u"toolbar_italic_action"_s,
                                    std::move(actions.italic), this);
    link_ = markdownToolbarButton(kMarkdownToolbarLinkGlyph, loc(u"link"_s), u"toolbar_link_action"_s,
                                  std::move(actions.link), this);
    done_ = new ProgressButton({.testId = u"markdown_toolbar::done"_s,
                                .onPressed = std::move(actions.done),
                                .style = ButtonStyles::PRIMARY(),
                                .text = loc(u"done"_s),
                                .height = 28,
                                .width = 70},
                               this);
    done_->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(bold_);
    row->addWidget(italic_);
    row->addWidget(link_);
    // The stretch takes all spare width and so pushes Done to the right edge.
    row->addStretch(1);
    row->addWidget(done_);
}

void MarkdownToolbarNew::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Open at the top, where it meets the editor; rounded at the bottom.
    const QRectF box = QRectF(rect()).adjusted(0.75, -12, -0.75, -0.75);
    // At height 40 the box runs from -12 to 39.25. Its upper corners, of radius 12, end at y 0,
    // just above the visible part. The 0.75 inset is half the 1.5 pen, which keeps the side and
    // bottom border fully inside the widget.
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    painter.setClipRect(rect());
    painter.fillPath(path, color_);
    // The border is drawn after the fill, which would otherwise cover its inner half.
    painter.setPen(QPen(KitColors::kSurfaceGrey, 1.5));
    painter.drawPath(path);
}
