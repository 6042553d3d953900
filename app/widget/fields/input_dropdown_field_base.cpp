/*
 * Builds the frame, label and combo box of a dropdown and leaves the choice itself to a subclass.
 * A user's pick arrives as the combo box's activated signal and goes to userChose; showIndex moves
 * the combo box without raising that signal. The outline and label are painted by paintFrame from
 * the event filter on frame_, so a change of index or focus has to ask frame_ for an update.
 */
#include "app/widget/fields/input_dropdown_field_base.h"

#include "app/widget/fields/input_field.h"
#include "app/widget/fields/kit_combo_box.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int kDropdownLabelSize = 16;
constexpr int kDropdownFloatingLabelSize = 12;
}  // namespace

InputDropdownFieldBase::InputDropdownFieldBase(Look look, const QStringList& itemLabels, QWidget* parent)
    : QWidget(parent), look_(std::move(look)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(look_.padding.value_or(QMargins(0, 4, 0, 12)));
    frame_ = new QWidget(this);
    frame_->installEventFilter(this);
    outer->addWidget(frame_);
    auto* row = new QHBoxLayout(frame_);
    const QMargins pad = look_.contentPadding.value_or(QMargins(10, 15, 10, 15));
    const int labelSpace = look_.label ? QFontMetrics(KitFonts::regular(kDropdownFloatingLabelSize)).height() : 0;
    // Half the floating label's height comes off each margin while the frame's minimum height
    // below grows by the whole of it. With a label 14 high and the default padding, top and bottom
    // margins are 15 - 7 = 8.
    row->setContentsMargins(pad.left(), pad.top() - labelSpace / 2, pad.right(), pad.bottom() - labelSpace / 2);
    row->setSpacing(8);
    if (look_.prefixIcon) row->addWidget(look_.prefixIcon, 0, Qt::AlignVCenter);
    combo_ = new KitComboBox(frame_);
    combo_->setFont(KitFonts::regular(kDropdownLabelSize));
    combo_->setLocked(look_.disabled);
    combo_->setAccessibleName(look_.label.value_or(QString()));
    QPalette palette = combo_->palette();
    // The box behind the text is the field's own fill, so the outline stays the only frame.
    const QColor fill = look_.fillColor.value_or(KitColors::kSurface);
    palette.setColor(QPalette::Base, fill);
    palette.setColor(QPalette::Button, fill);
    palette.setColor(QPalette::Window, fill);
    palette.setColor(QPalette::ButtonText, InputField::kTextColor);
    palette.setColor(QPalette::Text, InputField::kTextColor);
    combo_->setPalette(palette);
    const int itemHeight = look_.itemHeight.value_or(kDefaultItemHeight);
    for (int i = 0; i < itemLabels.size(); ++i) {
        combo_->addItem(itemLabels.at(i));
        combo_->setItemData(i, QSize(0, itemHeight), Qt::SizeHintRole);
    }
    // Qt selects the first item when it is added to an empty combo box; this undoes that, so
    // nothing is chosen until the subclass calls showIndex.
    combo_->setCurrentIndex(-1);
    combo_->installEventFilter(this);
    row->addWidget(combo_, 1);
    // activated fires for user choices only, not for setCurrentIndex, so a userChose that calls
    // showIndex does not call itself again. It also fires when the user picks the current item
    // once more.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        if (!look_.disabled) userChose(index);
    });
    TestableWrapper::wrapTestable(combo_, look_.id, {.findValue = look_.findValue});
    setFocusProxy(combo_);
    frame_->setMinimumHeight(pad.top() + pad.bottom() + QFontMetrics(combo_->font()).height() + labelSpace);
}

void InputDropdownFieldBase::showIndex(int index) {
    combo_->setCurrentIndex(index);
    frame_->update();
}

bool InputDropdownFieldBase::labelFloats() const { return combo_->currentIndex() >= 0; }

QColor InputDropdownFieldBase::borderColor() const {
    return combo_->hasFocus() && !look_.disabled ? KitColors::kPrimary : KitColors::kBorder;
}

qreal InputDropdownFieldBase::borderWidth() const { return combo_->hasFocus() ? 1.5 : 1.0; }

bool InputDropdownFieldBase::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the event from the frame's own paint handler. The combo box is a child
    // widget, so it is painted afterwards, on top of the fill.
    if (watched == frame_ && event->type() == QEvent::Paint) {
        paintFrame();
        return true;
    }
    if (watched == combo_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) frame_->update();
    return QWidget::eventFilter(watched, event);
}

void InputDropdownFieldBase::paintFrame() {
    QPainter painter(frame_);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = borderWidth();
    painter.setPen(QPen(borderColor(), width));
    painter.setBrush(look_.fillColor.value_or(KitColors::kSurface));
    // A pen is centred on its path, so the box shrinks by half the pen width, 0.75 for a width of
    // 1.5, to keep the whole outline inside the frame.
    painter.drawRoundedRect(QRectF(frame_->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2),
                            kBorderRadius, kBorderRadius);
    if (!look_.label) return;
    painter.setPen(InputField::kLabelColor);
    const QRect area = combo_->geometry();
    if (labelFloats()) {
        const QFont small = KitFonts::regular(kDropdownFloatingLabelSize);
        painter.setFont(small);
        // The floating label takes the strip between the top edge and the combo box; without a
        // choice the label is centred over the full height instead.
        painter.drawText(QRect(area.left(), 2, area.width(), area.top() - 2), Qt::AlignLeft | Qt::AlignVCenter,
                         *look_.label);
    } else {
        painter.setFont(KitFonts::regular(kDropdownLabelSize));
        painter.drawText(QRect(area.left() + 4, 0, area.width(), frame_->height()), Qt::AlignLeft | Qt::AlignVCenter,
                         *look_.label);
    }
}
