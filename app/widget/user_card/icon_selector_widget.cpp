/*
 * Builds either the icon chooser itself or a round preview that opens the chooser in a bottom
 * sheet, and the view type given at construction settles which. Inline, the chooser fills the
 * widget and the painting and the panel code do nothing. As a popup, the circle is painted from
 * options_, while the badge is a child button whose click leads to openPanel. The panel works on a
 * copy of the options, so the circle keeps its old look until the caller hands the new values to
 * setValue.
 */
#include "app/widget/user_card/icon_selector_widget.h"

#include "app/constants/mode_icons.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/picture_painter.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The pencil badge over the circle's lower right: a blue disc with a white pencil.
class IconSelectorEditBadge : public QAbstractButton {
public:
    // The side is 2 * 16 + 4 = 36, which leaves 2 pixels around the disc for the focus ring drawn
    // in paintEvent.
    explicit IconSelectorEditBadge(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(u"tid_icon_selector_edit"_s);
        setAccessibleName(u"edit"_s);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(2 * IconSelectorWidget::kBadgeRadius + 4, 2 * IconSelectorWidget::kBadgeRadius + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(2, 2, 2 * IconSelectorWidget::kBadgeRadius, 2 * IconSelectorWidget::kBadgeRadius);
        painter.setPen(hasFocus() ? QPen(KitColors::kPrimary, 2) : QPen(Qt::NoPen));
        painter.setBrush(KitColors::kEditBadge);
        painter.drawEllipse(disc);
        PicturePainter::drawGlyph(painter, disc, PicturePainter::kEditGlyph, 20, KitColors::kOnColour);
    }
    // The base class handles Space; Return and the keypad's Enter are added here so that they
    // click the badge too.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

}  // namespace

IconSelectorWidget::IconSelectorWidget(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setObjectName(u"tid_icon_selector"_s);
    if (viewType() == IconSelectorViewType::INLINE) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        inline_ = new IconSelectorGrid(options_, this);
        column->addWidget(inline_);
        // Inline leaves badge_ null, which resizeEvent has to allow for.
        return;
    }
    // An icon that is not in the fixed list gives an empty accessible name.
    setAccessibleName(ModeIcons::indexOf(options_.icon)
                          ? ModeIcons::icons()[size_t(*ModeIcons::indexOf(options_.icon))].name
                          : QString());
    badge_ = new IconSelectorEditBadge(this);
    connect(badge_, &QAbstractButton::clicked, this, &IconSelectorWidget::openPanel);
    setFixedSize(sizeHint());
}

// For the popup form each side is 100 + 8 + 2 = 110. The 36 pixel badge then starts at 74, and its
// disc ends at 108, 8 past the circle.
QSize IconSelectorWidget::sizeHint() const {
    if (viewType() == IconSelectorViewType::INLINE) return QWidget::sizeHint();
    // The badge stands out past the circle's edge, so the widget is a little larger.
    return {kCircle + kBadgeRadius / 2 + 2, kCircle + kBadgeRadius / 2 + 2};
}

// Changes what the circle paints; a chooser that is already built is not touched. onChanged is not
// called, so a caller may use this from inside that callback.
void IconSelectorWidget::setValue(qint64 icon, std::optional<QColor> bgColor) {
    options_.icon = icon;
    options_.bgColor = std::move(bgColor);
    update();
}

void IconSelectorWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (badge_) badge_->move(width() - badge_->width(), height() - badge_->height());
}

void IconSelectorWidget::paintEvent(QPaintEvent*) {
    if (viewType() != IconSelectorViewType::POPUP) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the 1 pixel outline, which is centred on the edge, within 0 to
    // 100.
    const QRectF circle(0.5, 0.5, kCircle - 1, kCircle - 1);
    painter.setPen(QPen(options_.borderColor.value_or(KitColors::kOnColour), 1));
    painter.setBrush(options_.bgColor.value_or(QColor(Qt::transparent)));
    painter.drawEllipse(circle);
    // An icon with no known glyph leaves the circle empty.
    if (const auto glyph = ModeIcons::glyphFor(options_.icon))
        PicturePainter::drawGlyph(painter, circle, *glyph, 56, options_.iconColor.value_or(KitColors::kOnColour));
}

void IconSelectorWidget::openPanel() {
    // One panel at a time: panel_ is a QPointer, so it turns null when the chooser is destroyed
    // and the badge can open a new one.
    if (viewType() != IconSelectorViewType::POPUP || panel_) return;
    Options panelOptions = options_;
    auto* grid = new IconSelectorGrid(std::move(panelOptions));
    panel_ = grid;
    auto showing = PopupStack::showInModalBottomSheet(this, grid);
    // The panel exists once the sheet is shown (without an overlay host the chooser is
    // already gone); Esc closes it like Cancel.
    if (panel_)
        if (auto* layer = BlurredPopup::containing(panel_)) layer->setClosableByEscape(true);
    // The sheet's result is ignored because the choice reaches the caller through onChanged in the
    // copied options.
    guarded(this, std::move(showing), [](const BlurredPopup::Result&) {});
}
