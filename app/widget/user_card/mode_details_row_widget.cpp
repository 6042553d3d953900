/*
 * Shows one mode's availability, its time windows and a link that folds or unfolds them, all from
 * the figures given at construction. The constructor and setCollapsed both end in rebuild, which
 * throws away the whole content widget and makes a new one from figures_, endsSoon_ and
 * collapsed_. What rebuild lists comes from shownSlots, and the time next to a current window from
 * currentTimeLeft. Nothing here runs a clock, so the times stay as they were when the figures were
 * worked out.
 */
#include "app/widget/user_card/mode_details_row_widget.h"

#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/labels/warning_label.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"switch_mode"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

using ModeSlot = ModeDetailsFigures::Slot;
using ModeSlotKind = ModeDetailsFigures::SlotKind;

// Plain text format keeps markup characters in a window's text or a translation from being read as
// rich text. An empty objectName leaves the label unnamed.
QLabel* modeDetailsText(const QString& text, const QString& objectName, const QColor& color, bool bold,
                        QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    QFont font = label->font();
    font.setPixelSize(14);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QLabel* modeDetailsGlyph(char16_t glyph, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(MaterialIcons::glyph(glyph), parent);
    label->setFont(MaterialIcons::font(16));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
}  // namespace

// The outer layout is made once and outlives each rebuild, so it must exist before the first one.
ModeDetailsRowWidget::ModeDetailsRowWidget(ModeDetailsFigures figures, bool endsSoon, QWidget* parent)
    : QWidget(parent), figures_(std::move(figures)), endsSoon_(endsSoon) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// A real change deletes the labels and the link, so pointers to them must not be kept across this
// call. Setting the same state again keeps them.
void ModeDetailsRowWidget::setCollapsed(bool collapsed) {
    if (collapsed_ == collapsed) return;
    collapsed_ = collapsed;
    rebuild();
}

// With 1800 seconds left in the mode and 1800 shown, the mode's own limit is what ends the time,
// so the text is returned. With 1800 left in the mode but 600 shown, something else ends first and
// there is none. The text names the full daily limit, not the rest of it.
std::optional<QString> ModeDetailsRowWidget::getTimeLeftTooltip(qint64 timeLeft, qint64 modeLeft, qint64 limit) {
    if (modeLeft > timeLeft) return std::nullopt;
    return StringExtensions::inject(loc(u"time_left_tooltip_mode"_s), IntExtensions::formatSecondsToHm(limit));
}

// Whichever ends first counts: 3600 seconds left in a window that closes in 600 gives 600.
qint64 ModeDetailsRowWidget::currentTimeLeft(const ModeSlot& slot) const {
    return std::min(figures_.left, slot.tillEnd);
}

// A label that is not empty wins even when the mode is available. An unavailable mode without a
// label gives an empty string.
QString ModeDetailsRowWidget::availabilityText() const {
    if (figures_.label && !figures_.label->isEmpty()) return *figures_.label;
    return figures_.available ? loc(u"available"_s) : QString();
}

// Slots are grouped by kind, and within a kind they keep the order of figures_.slots. Collapsed,
// the next window stands in when there is no current one, so the result is empty if all windows
// are past or there are none.
std::vector<ModeSlot> ModeDetailsRowWidget::shownSlots() const {
    std::vector<ModeSlot> shown;
    // With firstOnly the search stops at the first match, which is the next window only if the
    // slots are given in time order.
    auto take = [&](ModeSlotKind kind, bool firstOnly) {
        for (const ModeSlot& slot : figures_.slots) {
            if (slot.kind != kind) continue;
            shown.push_back(slot);
            if (firstOnly) return;
        }
    };
    if (collapsed_) {
        take(ModeSlotKind::current, false);
        if (shown.empty()) take(ModeSlotKind::future, true);
    } else {
        take(ModeSlotKind::prev, false);
        take(ModeSlotKind::current, false);
        take(ModeSlotKind::future, false);
    }
    return shown;
}

void ModeDetailsRowWidget::rebuild() {
    // Deleting the content takes its labels, link and inner layouts with it, and Qt removes it
    // from layout_. On the first call the pointer is null and this does nothing.
    delete content_;
    content_ = new QWidget(this);
    layout_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QString name = figures_.displayName;

    if (!figures_.available) {
        column->addWidget(new WarningLabel({.testId = u"tid_availability_"_s + name + u'_' + figures_.availabilityName,
                                            .text = figures_.label.value_or(QString()),
                                            .color = figures_.labelGranted ? kGranted : kRefused},
                                           content_));
    }
    if (figures_.showSlots) {
        const std::vector<ModeSlot> shown = shownSlots();
        // Looks at the shown slots, yet the answer holds for all of them, since current slots are
        // shown in both states.
        const bool anyCurrent =
            std::any_of(shown.begin(), shown.end(), [](const ModeSlot& s) { return s.kind == ModeSlotKind::current; });
        bool firstFuture = true;
        const QString prefix = u"tid_mode_time_slot_"_s + name + u'_';
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const ModeSlot& slot = shown[i];
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            // The arrow, the bold text and the time left need both a current window and the mode
            // in use; a current window of another mode is a plain line.
            const bool currentHere = figures_.isCurrentModeRow && slot.kind == ModeSlotKind::current;
            if (currentHere) line->addWidget(modeDetailsGlyph(0xe5df, figures_.modeColor, content_));  // arrow_right
            line->addWidget(
                modeDetailsText(slot.text, prefix + QString::number(i), KitColors::kTextLabel, currentHere, content_));
            if (currentHere) {
                const qint64 d = currentTimeLeft(slot);
                const QString figure = IntExtensions::formatSecondsToHm(d);
                if (endsSoon_)
                    line->addWidget(modeDetailsText(StringExtensions::inject(loc(u"up_in"_s), figure),
                                                    prefix + u"up_in"_s, kRefused, false, content_));
                else
                    line->addWidget(modeDetailsText(StringExtensions::inject(loc(u"time_left"_s), figure),
                                                    prefix + u"time_left"_s, figures_.modeColor, false, content_));
                // Passes d, already cut to the window's end, so the help icon stays away when the
                // window closes before the mode's time runs out.
                if (const auto tip = getTimeLeftTooltip(d, figures_.modeLeft, figures_.limit)) {
                    QLabel* help = modeDetailsGlyph(0xe8fd, figures_.modeColor, content_);  // help_outline
                    help->setObjectName(prefix + u"tooltip"_s);
                    help->setToolTip(*tip);
                    line->addWidget(help);
                }
            }
            // Just the first future window tells how long the wait is, and only when no window is
            // open now.
            if (!anyCurrent && slot.kind == ModeSlotKind::future && firstFuture) {
                firstFuture = false;
                const QString figure = IntExtensions::formatSecondsToHm(slot.tillStart);
                line->addWidget(modeDetailsText(StringExtensions::inject(loc(u"available_in"_s), figure),
                                                prefix + u"available_in"_s, kRefused, true, content_));
            }
            line->addStretch();
            column->addLayout(line);
        }
        // Collapsed, the link appears if something is hidden: three windows with one current gives
        // 3 > 1. Expanded, everything is shown, so the test is whether there are windows at all,
        // or the row could not be folded again.
        const bool more = figures_.slots.size() > shown.size();
        if (collapsed_ ? more : !figures_.slots.empty()) {
            // With nothing listed above it, as when all windows are past, the collapsed link uses
            // the wording that names the time slots.
            const QString text =
                collapsed_ ? (shown.empty() ? loc(u"show_all_timeslots"_s) : loc(u"show_all"_s)) : loc(u"hide_all"_s);
            auto* link = new QPushButton(MaterialIcons::glyph(collapsed_ ? 0xe313 : 0xe316) + u' ' + text,
                                         content_);  // keyboard_arrow_*
            link->setObjectName(prefix + (collapsed_ ? u"show_all"_s : u"hide_all"_s));
            link->setFlat(true);
            link->setAccessibleName(text);
            QPalette palette = link->palette();
            palette.setColor(QPalette::ButtonText, collapsed_ ? KitColors::kTextLabel : figures_.modeColor);
            link->setPalette(palette);
            link->setCursor(Qt::PointingHandCursor);
            connect(link, &QPushButton::clicked, this, [this] {
                // Rebuilding deletes the link that was clicked: do it after the click ends.
                QMetaObject::invokeMethod(
                    this, [this] { setCollapsed(!collapsed_); }, Qt::QueuedConnection);
            });
            auto* line = new QHBoxLayout;
            line->addWidget(link);
            line->addStretch();
            column->addLayout(line);
        }
    }
    // The new content may have another height, so the parent's layout is told to ask for the size
    // again.
    updateGeometry();
}
