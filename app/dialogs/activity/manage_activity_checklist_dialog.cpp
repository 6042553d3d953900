/*
 * Builds a sheet that edits an activity's checklist in memory and hands back a changed copy when
 * saved. The rows_ vector holds the order and the marks, while rowParts_ maps a row's key to the
 * widgets that show it. An edit changes rows_ first and then calls refresh(), which lays the row
 * widgets out again and sets their state from it. Widget callbacks hold the row's key and look its
 * position up when they run, because positions shift as rows move.
 */
#include "app/dialogs/activity/manage_activity_checklist_dialog.h"

#include "app/constants/app_constants.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/kit_style.h"
#include "app/widget/theme/text_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"manage_checklist_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kChecklistThumbUpGlyph = 0xe8dc;
constexpr char16_t kChecklistThumbDownGlyph = 0xe8db;
constexpr char16_t kChecklistDragGlyph = 0xe945;  // drag_indicator
constexpr char16_t kChecklistAddGlyph = 0xe145;
constexpr char16_t kChecklistCloseGlyph = 0xe5cd;
constexpr int kChecklistIconSize = 22;

// A thumb: its glyph in the colour of the row's mark. Not tappable, it keeps its colour,
// so an approved activity still shows how each step was judged.
class ChecklistThumbButton : public QAbstractButton {
public:
    ChecklistThumbButton(char16_t glyph, QString text, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(text);
        setAccessibleName(text);
        // A click flips the checked state before clicked is sent, but tapThumb() ends in
        // refresh(), which sets it again from the row's mark. The mark therefore decides, not the
        // button.
        setCheckable(true);
        setFixedSize(kChecklistIconSize + 12, kChecklistIconSize + 12);
    }
    void setColour(const QColor& colour) {
        if (colour_ == colour) return;
        colour_ = colour;
        update();
    }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(KitColors::withAlpha(colour_, 0.12));
            painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter.setFont(MaterialIcons::font(kChecklistIconSize));
        painter.setPen(colour_);
        painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(glyph_));
        if (hasFocus()) KitStyle::drawFocusRing(painter, QRectF(rect()), width() / 2.0);
    }
    // Adds Return and Enter to the keys that press the button. A held key repeats, and clicking on
    // the repeats would flip the mark on and off, so those go to the base class.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    char16_t glyph_;
    QColor colour_ = KitColors::kControlOff;
};

// The handle a row is dragged by; the dialog follows the pointer.
class ChecklistDragHandle : public QWidget {
public:
    struct Callbacks {
        std::function<void(QPoint global)> moved;
        std::function<void(QPoint global)> dropped;
    };
    ChecklistDragHandle(Callbacks callbacks, QWidget* parent) : QWidget(parent), callbacks_(std::move(callbacks)) {
        setCursor(Qt::OpenHandCursor);
        setFixedSize(24, kChecklistIconSize + 12);
        setToolTip(loc(u"move_item"_s));
        setAccessibleName(loc(u"move_item"_s));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(MaterialIcons::font(kChecklistIconSize));
        painter.setPen(KitColors::kControlOff);
        painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(kChecklistDragGlyph));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        pressedAt_ = event->globalPosition().toPoint();
        dragging_ = false;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressedAt_) return QWidget::mouseMoveEvent(event);
        const QPoint at = event->globalPosition().toPoint();
        // Until the pointer has gone the platform's drag distance, a move counts as a shaky click.
        // Once dragging_ is set the distance no longer matters, so a row can be brought back to
        // where it started.
        if (!dragging_ && (at - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
        dragging_ = true;
        callbacks_.moved(at);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!pressedAt_) return QWidget::mouseReleaseEvent(event);
        pressedAt_.reset();
        setCursor(Qt::OpenHandCursor);
        if (!dragging_) return;
        dragging_ = false;
        // The row may move (and this handle with it) inside the call.
        const auto dropped = callbacks_.dropped;
        dropped(event->globalPosition().toPoint());
    }

private:
    Callbacks callbacks_;
    std::optional<QPoint> pressedAt_;
    bool dragging_ = false;
};

// The row's name field: its own widget, held by the row's Check, and destroyed by
// whichever goes first, the row widget that shows it or the last Check that holds it.
std::shared_ptr<QLineEdit> checklistNameField(const QString& text) {
    auto* field = new QLineEdit(text);
    // The deleter follows the field through a QPointer, not the raw pointer it is given. When the
    // row widget has already deleted the field as its child, the QPointer is null and the delete
    // does nothing.
    const QPointer<QLineEdit> alive(field);
    return std::shared_ptr<QLineEdit>(field, [alive](QLineEdit*) { delete alive.data(); });
}

}  // namespace

ManageActivityChecklistDialog::ManageActivityChecklistDialog(Dependencies dependencies, Activity activity,
                                                             QWidget* parent)
    : DialogFrame(parent), dependencies_(std::move(dependencies)), activity_(std::move(activity)) {
    setObjectName(u"tid_manage_checklist_dialog"_s);
    QVBoxLayout* column = sheetColumn(loc(u"title"_s), 24, u"manage_checklist_close"_s);

    // The rows do not scroll by themselves: the whole content scrolls.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"tid_manage_checklist_scroll"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 12, 24, 12);
    contentLayout->setSpacing(4);
    list_ = new QWidget(content);
    list_->setObjectName(u"tid_manage_checklist_rows"_s);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(2);
    contentLayout->addWidget(list_);
    // A child of list_ but not in its layout: it lies over the rows where showDropMark() puts it,
    // and refresh() can empty the layout without touching it.
    dropMark_ = new QWidget(list_);
    dropMark_->setObjectName(u"tid_manage_checklist_drop_mark"_s);
    dropMark_->setAutoFillBackground(true);
    QPalette markColours = dropMark_->palette();
    markColours.setColor(QPalette::Window, KitColors::kPrimary);
    dropMark_->setPalette(markColours);
    dropMark_->hide();

    auto* add = new QToolButton(content);
    add->setObjectName(u"manage_checklist_view::add_item"_s);
    add->setText(loc(u"add_item"_s));
    add->setAccessibleName(loc(u"add_item"_s));
    add->setIcon(MaterialIcons::icon(kChecklistAddGlyph, 20, KitColors::kPrimary));
    add->setIconSize(QSize(20, 20));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setFont(TextStyle{.fontSize = 16, .fontFamily = KitFonts::kRegular}.font(add->font()));
    QPalette addColours = add->palette();
    addColours.setColor(QPalette::ButtonText, KitColors::kPrimary);
    add->setPalette(addColours);
    connect(add, &QToolButton::clicked, this, [this] { addRow(); });
    addRow_ = add;
    contentLayout->addWidget(add, 0, Qt::AlignLeft);
    contentLayout->addStretch(1);
    scroll_->setWidget(content);
    column->addWidget(scroll_, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(24, 24, 24, 24);
    bar->setSpacing(8);
    bar->addWidget(dialogButton(
        u"global::cancel"_s, DialogTexts::cancel(), ButtonStyles::SECONDARY(), [this] { closeWith(); }, this));
    // An approved activity's checklist is final: there is nothing to save.
    if (!approved()) {
        ProgressButton* saveButton = dialogButton(
            u"global::save"_s, DialogTexts::save(), ButtonStyles::PRIMARY(), [this] { save(); }, this);
        bar->addWidget(saveButton);
        setSubmitButton(saveButton);
    }
    column->addLayout(bar);
    setEscapeAction([this] { closeWith(); });

    const qint64 micros = nowMicros();
    // The key must be unique among the rows, because rowParts_ and the widget callbacks find a row
    // by it.
    for (const ChecklistItem& item : activity_.instance.checklist)
        rows_.emplace_back(Check::newRowKey(micros), checklistNameField(item.first), item.second);
    for (const Check& row : rows_) makeRowWidget(row);

    // Both callbacks run refresh(), which uses the layout, the rows and the add button, so those
    // are built first. Without a source, manager_ stays false and avatar_ stays empty; a manager
    // answer not known yet counts as no.
    if (dependencies_.facts.isManager)
        subscriptions_.add(dependencies_.facts.isManager([this](const std::optional<bool>& manager) {
            manager_ = manager.value_or(false);
            refresh();
        }));
    if (dependencies_.selectedAvatar)
        subscriptions_.add(dependencies_.selectedAvatar([this](const std::optional<Avatar>& avatar) {
            avatar_ = avatar;
            refresh();
        }));
    refresh();
}

ManageActivityChecklistDialog::~ManageActivityChecklistDialog() {
    // Ending the subscriptions first keeps a late answer from running refresh() on a dialog being
    // taken apart. Clearing the rows then releases their hold on the name fields while the row
    // widgets still exist.
    subscriptions_.clear();
    rows_.clear();
}

// The task ends when the sheet closes. save() closes with an Activity in the variant, while Cancel
// and Escape call closeWith() with no value; canConvert() tells the two apart.
QCoro::Task<std::optional<Activity>> ManageActivityChecklistDialog::open(QWidget* from, Dependencies dependencies,
                                                                         Activity activity) {
    auto* dialog = new ManageActivityChecklistDialog(std::move(dependencies), std::move(activity));
    auto showing = PopupStack::showInModalBottomSheet(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<Activity> answer;
    if (result && result->canConvert<Activity>()) answer = result->value<Activity>();
    co_return answer;
}

qint64 ManageActivityChecklistDialog::nowMicros() const {
    return dependencies_.now ? dependencies_.now().toMSecsSinceEpoch() * 1000 : 0;
}

bool ManageActivityChecklistDialog::approved() const { return activity_.status == ActivityStatusEnum::approved; }

bool ManageActivityChecklistDialog::readOnly() const {
    return activity_.readOnlyProperty(manager_, avatar_ ? std::optional<QString>(avatar_->id) : std::nullopt);
}

QWidget* ManageActivityChecklistDialog::rowWidget(int position) const {
    if (position < 0 || position >= int(rows_.size())) return nullptr;
    return rowParts_.value(rows_[size_t(position)].rowKey()).row;
}

// Turns the key a callback holds into the row's place at that moment. A key no longer in the list
// gives -1, which deleteRow(), tapThumb() and moveRow() refuse.
int ManageActivityChecklistDialog::positionOf(const QString& rowKey) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].rowKey() == rowKey) return int(i);
    return -1;
}

QWidget* ManageActivityChecklistDialog::makeRowWidget(const Check& check) {
    const QString key = check.rowKey();
    auto* row = new QWidget(list_);
    row->setObjectName(u"checklist_text_"_s + key);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    RowParts parts;
    parts.row = row;
    // The pointer comes in global coordinates and is mapped into list_, where the row geometries
    // are. The landing place counts the list without the dragged row, which is also how moveRow()
    // counts its target.
    parts.handle = new ChecklistDragHandle(
        {.moved = [this, key](QPoint at) { showDropMark(dropPosition(key, list_->mapFromGlobal(at).y()), key); },
         .dropped =
             [this, key](QPoint at) {
                 const int to = dropPosition(key, list_->mapFromGlobal(at).y());
                 showDropMark(std::nullopt, key);
                 moveRow(positionOf(key), to);
             }},
        row);
    layout->addWidget(parts.handle);
    auto* up = new ChecklistThumbButton(kChecklistThumbUpGlyph, loc(u"mark_done"_s), row);
    auto* down = new ChecklistThumbButton(kChecklistThumbDownGlyph, loc(u"mark_not_done"_s), row);
    // The clicked signal is not sent by setChecked(), so refresh() can set the checked state
    // without causing another tap.
    connect(up, &QAbstractButton::clicked, this, [this, key] { tapThumb(positionOf(key), true); });
    connect(down, &QAbstractButton::clicked, this, [this, key] { tapThumb(positionOf(key), false); });
    parts.up = up;
    parts.down = down;
    layout->addWidget(up);
    layout->addWidget(down);
    QLineEdit* name = check.name().get();
    // The row becomes the field's parent and will delete it with itself, while the Check keeps its
    // shared pointer, so result() can read the text straight from the field.
    name->setParent(row);
    name->setFrame(false);
    name->setPlaceholderText(loc(u"add_item"_s));
    name->setAccessibleName(loc(u"add_item"_s));
    name->setFont(TextStyle{.fontSize = 16, .fontFamily = KitFonts::kRegular}.font(name->font()));
    name->installEventFilter(this);
    layout->addWidget(name, 1);
    parts.remove = new KsIconButton({.glyph = kChecklistCloseGlyph,
                                     .onPressed = [this, key] { deleteRow(positionOf(key)); },
                                     .tooltip = locText(u"global"_s, u"delete"_s),
                                     .iconSize = 20,
                                     .color = KitColors::kTextSecondary},
                                    row);
    layout->addWidget(parts.remove);
    rowParts_.insert(key, parts);
    listLayout_->addWidget(row);
    return row;
}

// Brings the widgets in line with rows_ after a change. Two locks work apart: readOnly() governs
// the names, handles, delete and add buttons, and approved() governs the thumbs. A mark of true
// lights the up thumb, false the down thumb, and no mark neither.
void ManageActivityChecklistDialog::refresh() {
    const bool locked = readOnly();
    const bool final = approved();
    // Deleting a layout item does not delete its widget, so the rows stay children of list_ and
    // are put back below in the order of rows_.
    for (QLayoutItem* item = listLayout_->takeAt(0); item; item = listLayout_->takeAt(0)) delete item;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Check& check = rows_[i];
        const RowParts parts = rowParts_.value(check.rowKey());
        if (!parts.row) continue;
        listLayout_->addWidget(parts.row);
        const QString position = QString::number(i);
        parts.handle->setVisible(!locked);
        auto* up = static_cast<ChecklistThumbButton*>(parts.up);
        auto* down = static_cast<ChecklistThumbButton*>(parts.down);
        up->setColour(check.value() == std::optional<bool>(true) ? KitColors::kChecklistDone : KitColors::kControlOff);
        down->setColour(check.value() == std::optional<bool>(false) ? KitColors::kChecklistNotDone
                                                                    : KitColors::kControlOff);
        up->setChecked(check.value() == std::optional<bool>(true));
        down->setChecked(check.value() == std::optional<bool>(false));
        // A thumb that cannot be tapped carries no test id.
        up->setEnabled(!final);
        down->setEnabled(!final);
        up->setObjectName(final ? QString() : u"tid_thumb_up_"_s + check.rowKey());
        down->setObjectName(final ? QString() : u"tid_thumb_down"_s + check.rowKey());
        up->setFocusPolicy(final ? Qt::NoFocus : Qt::StrongFocus);
        down->setFocusPolicy(final ? Qt::NoFocus : Qt::StrongFocus);
        QLineEdit* name = check.name().get();
        name->setObjectName(u"tid_add_item_"_s + position);
        name->setReadOnly(locked);
        parts.remove->setObjectName(u"tid_add_item_close_"_s + position);
        parts.remove->setVisible(!locked);
    }
    addRow_->setVisible(!locked);
}

// The widget is made before refresh() so that refresh() finds its parts. Focus goes to the new
// field last, once the row is laid out, so typing can start at once.
void ManageActivityChecklistDialog::addRow() {
    if (readOnly()) return;
    rows_.emplace_back(Check::newRowKey(nowMicros()), checklistNameField(QString()), std::nullopt);
    makeRowWidget(rows_.back());
    refresh();
    rows_.back().name()->setFocus(Qt::OtherFocusReason);
}

void ManageActivityChecklistDialog::deleteRow(int position) {
    if (readOnly() || position < 0 || position >= int(rows_.size())) return;
    const QString key = rows_[size_t(position)].rowKey();
    const RowParts parts = rowParts_.take(key);
    // This may delete the name field at once, if this Check was the last to hold it; Qt then takes
    // the field out of the row widget, which is still to go.
    rows_.erase(rows_.begin() + position);
    // The tap that asked may still be on the row's stack: it goes later.
    if (parts.row) {
        parts.row->hide();
        parts.row->deleteLater();
    }
    refresh();
}

// Checks approved() but not readOnly(), since a viewer who cannot edit the items may still mark
// them. Tapping up on a row marked true clears the mark; tapping down on the same row makes it
// false.
void ManageActivityChecklistDialog::tapThumb(int position, bool up) {
    if (approved() || position < 0 || position >= int(rows_.size())) return;
    Check& row = rows_[size_t(position)];
    const std::optional<bool> mark = row.value() == std::optional<bool>(up) ? std::nullopt : std::optional<bool>(up);
    row = row.copyWith([mark] { return mark; });
    refresh();
}

// With rows A, B, C, D, from 0 and to 2: taking A out leaves B, C, D, and putting it in at 2 gives
// B, C, A, D.
void ManageActivityChecklistDialog::moveRow(int from, int to) {
    if (approved() || readOnly()) return;
    if (from < 0 || from >= int(rows_.size())) return;
    Check moved = rows_[size_t(from)];
    rows_.erase(rows_.begin() + from);
    // Clamped after the erase, so the size is already one less and the end is a valid place. In a
    // list of four, a target of -1 becomes 0 and 4 becomes 3, which is last.
    to = std::clamp(to, 0, int(rows_.size()));
    rows_.insert(rows_.begin() + to, std::move(moved));
    refresh();
}

// Typing is not copied into the rows as it happens, so the texts are read from the fields here. A
// row left blank is passed on with an empty name, and activity_ itself is not changed.
Activity ManageActivityChecklistDialog::result() const {
    std::vector<ChecklistItem> checklist;
    checklist.reserve(rows_.size());
    for (const Check& row : rows_) checklist.emplace_back(row.name()->text(), row.value());
    return activity_.copyWith({.id = activity_.id, .instance = activity_.instance.copyWith({.checklist = checklist})});
}

// Does not ask readOnly(), because a viewer who may only mark items has marks to save. The variant
// must hold an Activity, the type open() looks for.
void ManageActivityChecklistDialog::save() {
    if (approved()) return;
    closeWith(QVariant::fromValue(result()));
}

// A row counts once the pointer is below its middle. Say A, B and C have their middles at 16, 52
// and 88 and A is dragged to 60: B is counted, C is not, so the answer is 1 and moveRow() makes
// the order B, A, C.
int ManageActivityChecklistDialog::dropPosition(const QString& rowKey, int y) const {
    // The rows above the pointer's height, the dragged one left out.
    int position = 0;
    for (const Check& row : rows_) {
        if (row.rowKey() == rowKey) continue;
        const QWidget* widget = rowParts_.value(row.rowKey()).row;
        if (widget && widget->geometry().center().y() < y) ++position;
    }
    return position;
}

// Walks the rows without the dragged one and stops at the one that would follow the drop, leaving
// y just under the row before it. Dropping first leaves y at 0; dropping last runs through the
// whole list.
void ManageActivityChecklistDialog::showDropMark(std::optional<int> position, const QString& rowKey) {
    if (!position) {
        dropMark_->hide();
        return;
    }
    // The line goes under the last row that stays above the drop.
    int y = 0;
    int seen = 0;
    for (const Check& row : rows_) {
        if (row.rowKey() == rowKey) continue;
        if (seen++ == *position) break;
        if (const QWidget* widget = rowParts_.value(row.rowKey()).row) y = widget->geometry().bottom() + 1;
    }
    dropMark_->setGeometry(0, std::max(0, y - 1), list_->width(), 2);
    dropMark_->raise();
    dropMark_->show();
}

// Moves a row from the keyboard while its name field has the focus. For a known field the two keys
// are consumed even when moveRow() refuses or the row is already at the end.
bool ManageActivityChecklistDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::AltModifier) && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const auto found = std::find_if(rows_.begin(), rows_.end(),
                                            [watched](const Check& row) { return row.name().get() == watched; });
            if (found != rows_.end()) {
                const int from = int(found - rows_.begin());
                // moveRow() counts without the moved row, so from + 1 is one step down: B in A, B,
                // C goes from 1 to 2, giving A, C, B. At the top, from - 1 is -1 and is clamped to
                // 0.
                moveRow(from, key->key() == Qt::Key_Up ? from - 1 : from + 1);
                // The field keeps the focus as its row moves.
                if (auto* field = qobject_cast<QWidget*>(watched)) field->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return DialogFrame::eventFilter(watched, event);
}

void ManageActivityChecklistDialog::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    // Set on each show from the window's height at that time; a longer checklist scrolls inside
    // this limit.
    scroll_->setMaximumHeight(int(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double(windowHeight()))));
}
