/*
 * Builds a row of two stretching one-pixel rules with a text label between them, styled by the
 * caller's optional text style.
 */
#include "app/widget/horizontal_or_line.h"

#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace {
QFrame* horizontalOrLineRule(QWidget* parent) {
    auto* rule = new QFrame(parent);
    rule->setFixedHeight(1);
    // A plain widget paints its palette's Window colour only with this on; without it the rule
    // would not show.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, KitColors::kRule);
    rule->setPalette(palette);
    return rule;
}
}  // namespace

HorizontalOrLine::HorizontalOrLine(const QString& text, std::optional<TextStyle> style, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(12);
    row->addWidget(horizontalOrLineRule(this), 1, Qt::AlignVCenter);
    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("tid_horizontal_or_line"));
    // Without a style the text is bold 14; a style gets the regular 14 font to work from.
    label_->setFont(style ? style->font(KitFonts::regular(14)) : KitFonts::bold(14));
    QPalette palette = label_->palette();
    // A style without a colour keeps the secondary text colour.
    palette.setColor(QPalette::WindowText, style && style->color ? *style->color : KitColors::kTextSecondary);
    label_->setPalette(palette);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    row->addWidget(horizontalOrLineRule(this), 1, Qt::AlignVCenter);
}

QString HorizontalOrLine::text() const { return label_->text(); }
