/*
 * Builds a card from an icon tile, a column of given widgets and, when there is an action, an
 * arrow, with an optional indented widget under it. The card is one QAbstractButton, so a click,
 * Space or Enter on it ends in its clicked signal, which is connected to the action. The options
 * live only during the constructor: the widgets are taken into the tree and the callback is
 * copied.
 */
#include "app/widget/buttons/styled_section_button.h"

#include "app/widget/material_icons.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_style.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr char16_t kSectionArrowGlyph = 0xe5e1;  // "arrow_forward_ios"
constexpr int kSectionRadius = 16;

// The card: white, bordered, rounded; a button so keys and readers treat it as one.
class StyledSectionCard : public QAbstractButton {
public:
    explicit StyledSectionCard(QWidget* parent) : QAbstractButton(parent) {}
    // An invalid size, meaning no preference, until the constructor below has set a row layout.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(KitColors::kBorder, 1));
        painter.setBrush(isDown() ? KitColors::kSurfaceGrey : KitColors::kSurface);
        painter.drawRoundedRect(box, kSectionRadius, kSectionRadius);
        if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), kSectionRadius);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};
}  // namespace

StyledSectionButton::StyledSectionButton(Options options, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new StyledSectionCard(this);
    card_ = card;
    // Without an action the card stays out of the tab order.
    card->setFocusPolicy(options.onTap ? Qt::StrongFocus : Qt::NoFocus);
    card->setCursor(options.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);

    auto* icon = new QLabel(card);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    // Needed for the palette's Window colour to be painted as the tile; a QLabel is otherwise
    // transparent.
    icon->setAutoFillBackground(true);
    QPalette colours = icon->palette();
    // The icon colour wins, then the fallback, then kPrimaryLight.
    colours.setColor(QPalette::Window,
                     options.iconColor.value_or(options.fallbackColor.value_or(KitColors::kPrimaryLight)));
    colours.setColor(QPalette::WindowText, KitColors::kOnColour);
    icon->setPalette(colours);
    icon->setFont(MaterialIcons::font(20));
    icon->setText(MaterialIcons::glyph(options.glyph));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QStringList spoken;
    for (QWidget* item : options.content) {
        // The column belongs to no widget yet, so the card is made the owner here.
        item->setParent(card);
        column->addWidget(item);
        // Labels in the content make up the spoken name: "Team" and "3 open" read as "Team, 3
        // open"; other widgets add nothing.
        if (auto* label = qobject_cast<QLabel*>(item)) spoken << label->text();
    }
    row->addLayout(column, 1);
    card->setAccessibleName(spoken.join(u", "));

    if (options.onTap) {
        auto* arrow = new QLabel(card);
        arrow->setFont(MaterialIcons::font(18));
        arrow->setText(MaterialIcons::glyph(kSectionArrowGlyph));
        QPalette arrowColours = arrow->palette();
        arrowColours.setColor(QPalette::WindowText, KitColors::withAlpha(KitColors::kTextInk, 0.5));
        arrow->setPalette(arrowColours);
        row->addWidget(arrow, 0, Qt::AlignVCenter);
        // Captures a copy of the callback, as options is gone when the constructor returns; it is
        // known to be set here.
        connect(card, &QAbstractButton::clicked, this, [tap = options.onTap] { tap(); });
    }
    outer->addWidget(card);
    TestableWrapper::wrapTestable(card, options.testId.isEmpty() ? std::nullopt : std::optional(options.testId));

    if (options.below) {
        auto* indented = new QHBoxLayout;
        indented->setContentsMargins(16, 0, 0, 0);
        // Sits outside the card, so a press on it does not trigger the card's action.
        indented->addWidget(options.below);
        outer->addLayout(indented);
    }
}
