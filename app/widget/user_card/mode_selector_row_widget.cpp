/*
 * Builds a mode's card once in the constructor: picture and names on top, then the details row,
 * then the time spent. Later changes to the current or selected mode need a new card, as the
 * options are not changed after that. The card's frame is painted by paintEvent under the child
 * widgets, in the mode's colour when it is the selected one. If a tap handler was given, the whole
 * card is made tappable at the end.
 */
#include "app/widget/user_card/mode_selector_row_widget.h"

#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/ui_extension.h"
#include "app/widget/user_card/mode_image_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"switch_mode"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
// Shared by the painted frame and the tap effect, so that their corners match.
constexpr qreal kModeRowRadius = 16;
}  // namespace

ModeSelectorRowWidget::ModeSelectorRowWidget(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    const Profile& mode = options_.mode;
    const QString name = mode.displayName();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new ModeImageWidget({.size = 40, .mode = mode}, this));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* title = new QLabel(StringExtensions::toCapitalize(name), this);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(u"tid_mode_name_"_s + name);
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    title->setFont(titleFont);
    names->addWidget(title);
    // The opener is looked up while the card is built, so one registered later does not add the
    // link to this card.
    if (isCtaAllowed() && Openers::current().modeEditor) {
        auto* edit = new QPushButton(MaterialIcons::glyph(0xe3c9) + u' ' + locText(u"global"_s, u"edit"_s), this);
        edit->setObjectName(u"tid_mode_edit_"_s + name);
        edit->setFlat(true);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::ButtonText, mode.bgColor);
        edit->setPalette(palette);
        // Copied into the click handler; a mode without an id passes an empty string.
        const QString modeId = mode.id.value_or(QString());
        connect(edit, &QPushButton::clicked, this, [this, modeId] {
            // Looked up again at the click, since the opener may have been removed after the link
            // was made.
            if (const auto& open = Openers::current().modeEditor) open(this, modeId);
        });
        names->addWidget(edit, 0, Qt::AlignLeft);
    }
    top->addLayout(names, 1);
    // In use goes before selected, so a mode that is both gets the one "in use" badge, though its
    // border still shows the selection. A mode without an id equals neither id and gets no badge.
    if (options_.currentModeId && *options_.currentModeId == mode.id)
        top->addWidget(
            new StatusBadge({.text = loc(u"in_use"_s), .color = mode.bgColor, .testId = u"tid_mode_in_use_"_s + name},
                            this),
            0, Qt::AlignTop);
    else if (options_.selectedModeId && *options_.selectedModeId == mode.id)
        top->addWidget(
            new StatusBadge(
                {.text = loc(u"selected"_s), .color = mode.bgColor, .testId = u"tid_mode_selected_"_s + name}, this),
            0, Qt::AlignTop);
    column->addLayout(top);

    // With endsSoon false, a current window is worded as time left in the mode's colour rather
    // than as a warning.
    details_ = new ModeDetailsRowWidget(options_.figures, false, this);
    column->addWidget(details_);

    // No line is added for a mode that was not used today, rather than one showing zero.
    if (options_.figures.used > 0) {
        auto* spent = new QHBoxLayout;
        auto* clock = new QLabel(MaterialIcons::glyph(0xe8b5), this);  // schedule
        clock->setFont(MaterialIcons::font(16));
        spent->addWidget(clock);
        auto* figure = new QLabel(IntExtensions::formatSecondsToHm(options_.figures.used), this);
        figure->setObjectName(u"tid_mode_time_used_"_s + name);
        spent->addWidget(figure);
        spent->addStretch();
        column->addLayout(spent);
    }

    setObjectName(u"tid_select_mode_"_s + name);
    // This comes after details_ is made because the accessible name takes its availability text.
    // Without a handler the card still gets the same name, but is not made tappable.
    if (options_.onTap) {
        UIExtension::wrapInkWell(this, options_.onTap,
                                 {.borderRadius = kModeRowRadius,
                                  .hoverColor = KitColors::withAlpha(KitColors::kPrimary, 26 / 255.0),
                                  .accessibleName = name + u", "_s + details_->availabilityText()});
    } else {
        setAccessibleName(name + u", "_s + details_->availabilityText());
    }
}

// Needs some mode to be in use, not this one, so every card a manager sees then qualifies.
bool ModeSelectorRowWidget::isCtaAllowed() const { return options_.viewerIsManager && options_.currentModeId; }

// False when nothing is selected, and also when this mode has no id.
bool ModeSelectorRowWidget::isSelected() const {
    return options_.selectedModeId && *options_.selectedModeId == options_.mode.id;
}

QColor ModeSelectorRowWidget::borderColor() const { return isSelected() ? options_.mode.bgColor : kIdleBorder; }

void ModeSelectorRowWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(KitColors::kSurface);
    // Half a pixel in on each side puts the 1 pixel border fully inside the widget; on the bare
    // rect its outer half would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kModeRowRadius, kModeRowRadius);
}
