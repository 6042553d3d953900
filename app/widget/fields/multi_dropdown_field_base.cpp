/*
 * Builds, paints and runs the visible side of a multi-choice field without knowing the type of its
 * values. A click or key opens a popup list; a changed check mark goes to rowToggled, and Delete
 * on a focused chip goes to chipRemoved. The derived class answers by calling showSelection, which
 * replaces the chips and sets all check marks. Painting of the frame, the chip focus ring and the
 * arrow's return when the popup hides are handled in eventFilter.
 */
#include "app/widget/fields/multi_dropdown_field_base.h"

#include "app/widget/fields/input_field.h"
#include "app/widget/testable/testable_wrapper.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr char16_t kMultiDropdownArrowDown = 0xe313;
constexpr char16_t kMultiDropdownArrowUp = 0xe316;
constexpr int kMultiDropdownLabelSize = 16;
// Used both for the space reserved in the constructor and for the label drawn in paintFrame, so
// the two stay in step.
constexpr int kMultiDropdownFloatingSize = 12;
}  // namespace

MultiDropdownFieldBase::MultiDropdownFieldBase(Look look, const QStringList& itemLabels, QWidget* parent)
    : QWidget(parent), look_(std::move(look)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 12);
    outer->setSpacing(4);
    frame_ = new QWidget(this);
    // The frame is a plain QWidget; this filter is what gets paintFrame called for it.
    frame_->installEventFilter(this);
    outer->addWidget(frame_);
    const int labelSpace = QFontMetrics(KitFonts::regular(kMultiDropdownFloatingSize)).height();
    auto* row = new QHBoxLayout(frame_);
    // Leaves room for the floating label. With a text height of 15 the label covers 4 to 19 and
    // the chips start at 21.
    row->setContentsMargins(10, 6 + labelSpace, 10, 8);
    row->setSpacing(8);
    if (look_.prefixIcon) row->addWidget(look_.prefixIcon, 0, Qt::AlignVCenter);
    chipsArea_ = new QWidget(frame_);
    chipsLayout_ = new QHBoxLayout(chipsArea_);
    chipsLayout_->setContentsMargins(0, 0, 0, 0);
    chipsLayout_->setSpacing(8);
    // Chips are inserted before this stretch, which keeps them at the left.
    chipsLayout_->addStretch(1);
    // Keeps the field from collapsing while it has no chips.
    chipsArea_->setMinimumHeight(28);
    row->addWidget(chipsArea_, 1);
    arrow_ = InputField::makeIcon(kMultiDropdownArrowDown, 24, InputField::kLabelColor);
    arrow_->setVisible(!look_.disabled);
    row->addWidget(arrow_, 0, Qt::AlignVCenter);

    error_ = new QLabel(this);
    error_->setFont(KitFonts::regular(12));
    // Markup in a message is shown as typed, not interpreted.
    error_->setTextFormat(Qt::PlainText);
    error_->setContentsMargins(12, 0, 12, 0);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, InputField::kErrorRed);
    error_->setPalette(errorPalette);
    outer->addWidget(error_);
    // Must come after frame_ and error_ are created, since it uses both.
    setErrorText(look_.errorText);

    // As a Qt::Popup it is a window of its own that closes on a click outside; the parent still
    // owns it.
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* popupLayout = new QVBoxLayout(popup_);
    popupLayout->setContentsMargins(0, 4, 0, 4);
    list_ = new QListView(popup_);
    list_->setObjectName(look_.id.value_or(u"tid_multi_dropdown"_s) + u"_list"_s);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setAccessibleName(look_.label);
    model_ = new QStandardItemModel(list_);
    for (const QString& label : itemLabels) {
        auto* item = new QStandardItem(label);
        item->setCheckable(true);
        item->setEditable(false);
        item->setCheckState(Qt::Unchecked);
        // openList counts on this row height of 40 when it sizes the popup.
        item->setSizeHint(QSize(0, 40));
        model_->appendRow(item);
    }
    list_->setModel(model_);
    popupLayout->addWidget(list_);
    connect(model_, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // itemChanged also fires for check marks set by code. Without this test showSelection
        // would report its own changes as the user's.
        if (updatingRows_) return;
        rowToggled(item->row(), item->checkState() == Qt::Checked);
    });
    // Lets eventFilter see the popup hide, however it was closed.
    popup_->installEventFilter(this);

    setFocusPolicy(look_.disabled ? Qt::NoFocus : Qt::StrongFocus);
    setAccessibleName(look_.label);
    TestableWrapper::wrapTestable(this, look_.id);
    setCursor(look_.disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// Updates the label, the accessible description and the border together; no value hides the label
// and takes the error colour off the border.
void MultiDropdownFieldBase::setErrorText(std::optional<QString> errorText) {
    look_.errorText = std::move(errorText);
    error_->setVisible(look_.errorText.has_value());
    error_->setText(look_.errorText.value_or(QString()));
    setAccessibleDescription(look_.errorText.value_or(QString()));
    frame_->update();
}

bool MultiDropdownFieldBase::isListOpen() const { return popup_->isVisible(); }

void MultiDropdownFieldBase::openList() {
    if (look_.disabled || isListOpen()) return;
    // Whatever held the keyboard (a text field) gives it up to the list.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    const QPoint below = frame_->mapToGlobal(QPoint(0, frame_->height() + 2));
    const int rows = std::min(model_->rowCount(), 6);
    // At most six rows are shown and the list scrolls for more: 3 rows give a height of 130, 10
    // rows give 250. Of the extra 10, 8 are the popup's own margins.
    popup_->setGeometry(QRect(below, QSize(frame_->width(), rows * 40 + 10)));
    popup_->show();
    list_->setFocus(Qt::PopupFocusReason);
    // The first opening has no current row, so the first one is picked to give the arrow keys and
    // Space a place to start. Later openings keep the row.
    if (!list_->currentIndex().isValid() && model_->rowCount() > 0) list_->setCurrentIndex(model_->index(0, 0));
    arrow_->setText(QString(QChar(kMultiDropdownArrowUp)));
}

// The arrow is not reset here but on the popup's Hide event, which a click outside causes as well.
void MultiDropdownFieldBase::closeList() { popup_->hide(); }

// Takes over the chip widgets, which must not be null, by putting each in a focusable holder. Rows
// beyond the end of rowsChecked are unchecked.
void MultiDropdownFieldBase::showSelection(const std::vector<QWidget*>& chips, const std::vector<bool>& rowsChecked) {
    // Deletion has to wait: a Delete key on a chip leads here while that chip's own event is still
    // being handled, so deleting it at once would leave Qt with a dead object.
    for (QWidget* chip : chips_) chip->deleteLater();
    chips_.clear();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        auto* holder = new QWidget(chipsArea_);
        holder->setObjectName(u"tid_multi_dropdown_chip_"_s + QString::number(i));
        auto* holderLayout = new QHBoxLayout(holder);
        // These 2 pixels hold the focus ring. Its 1.5 wide line, drawn 1 pixel in, covers 0.25 to
        // 1.75 and so stays clear of the chip.
        holderLayout->setContentsMargins(2, 2, 2, 2);
        holderLayout->addWidget(chips[i]);
        holder->setFocusPolicy(look_.disabled ? Qt::NoFocus : Qt::StrongFocus);
        holder->setAccessibleName(chips[i]->accessibleName().isEmpty() ? chips[i]->toolTip()
                                                                       : chips[i]->accessibleName());
        holder->installEventFilter(this);
        chipsLayout_->insertWidget(int(i), holder);
        chips_.push_back(holder);
    }
    updatingRows_ = true;
    for (int row = 0; row < model_->rowCount(); ++row)
        model_->item(row)->setCheckState(
            std::size_t(row) < rowsChecked.size() && rowsChecked[std::size_t(row)] ? Qt::Checked : Qt::Unchecked);
    updatingRows_ = false;
    frame_->update();
}

bool MultiDropdownFieldBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::Paint) {
        paintFrame();
        // The event stops here, as the frame has nothing more to paint. Its child widgets get
        // paint events of their own.
        return true;
    }
    if (watched == popup_ && event->type() == QEvent::Hide) {
        arrow_->setText(QString(QChar(kMultiDropdownArrowDown)));
        frame_->update();
    }
    const auto chip = std::find(chips_.begin(), chips_.end(), watched);
    if (chip != chips_.end()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
                // This can rebuild chips_ and leave the iterator `chip` invalid, so the index is
                // worked out beforehand and the function returns without using it again.
                chipRemoved(int(chip - chips_.begin()));
                return true;
            }
        } else if (event->type() == QEvent::Paint && (*chip)->hasFocus()) {
            QPainter painter(*chip);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(KitColors::kPrimary, 1.5));
            painter.drawRoundedRect(QRectF((*chip)->rect()).adjusted(1, 1, -1, -1), 8, 8);
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            (*chip)->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MultiDropdownFieldBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) openList();
    QWidget::mouseReleaseEvent(event);
}

// Keys that a focused chip does not use travel up to this field, so Enter or Space on a chip opens
// the list too. Down needs Alt; a disabled field is turned away in openList.
void MultiDropdownFieldBase::keyPressEvent(QKeyEvent* event) {
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                       event->key() == Qt::Key_Space ||
                       (event->key() == Qt::Key_Down && event->modifiers() & Qt::AltModifier);
    if (opens) {
        openList();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MultiDropdownFieldBase::paintFrame() {
    QPainter painter(frame_);
    painter.setRenderHint(QPainter::Antialiasing);
    // hasFocus() is about the field itself, so focus on a chip shows that chip's ring and not the
    // thick border.
    const bool focused = (hasFocus() || isListOpen()) && !look_.disabled;
    const qreal width = focused ? 1.5 : 1.0;
    // An error colour wins over the focus colour, but focus still makes the line thicker.
    const QColor border = look_.errorText ? InputField::kErrorRed : focused ? KitColors::kPrimary : KitColors::kBorder;
    painter.setPen(QPen(border, width));
    painter.setBrush(KitColors::kSurface);
    // The line is centred on its path, so moving in by half its width, 0.75 when focused, keeps it
    // from being cut off at the edge.
    painter.drawRoundedRect(QRectF(frame_->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2),
                            kBorderRadius, kBorderRadius);
    painter.setPen(InputField::kLabelColor);
    // The label sits inside while nothing is chosen, after the prefix icon when there is one.
    if (chips_.empty()) {
        painter.setFont(KitFonts::regular(kMultiDropdownLabelSize));
        const int left = look_.prefixIcon ? 46 : 10;
        painter.drawText(QRect(left, 0, frame_->width() - left - 30, frame_->height()),
                         Qt::AlignLeft | Qt::AlignVCenter, look_.label);
    } else {
        const QFont small = KitFonts::regular(kMultiDropdownFloatingSize);
        painter.setFont(small);
        painter.drawText(QRect(10, 4, frame_->width() - 40, QFontMetrics(small).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, look_.label);
    }
}
