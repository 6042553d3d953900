/*
 * Gives dialogs their common behaviour and building blocks. Subclasses lay themselves out with the
 * column and button helpers and register a submit button, a first field and an Esc action; key
 * presses are then routed to these, and the focus start is worked out from them again at each
 * show. Closing goes through closeWith(), which finishes the surrounding popup layer, if there is
 * one, and then emits the result. The layer is looked up when needed, because a dialog is usually
 * built before it is put into one. Saving goes through runSave(), which turns exceptions into a
 * plain false.
 */
#include "app/widget/dialogs/dialog_frame.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// A control the user types or picks a value in.
bool dialogFrameIsField(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
    return qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w);
}

// Visibility is asked relative to the window, so controls also count while the window itself is
// not shown yet. A widget with a focus proxy is left out, as it would hand the focus to another
// widget.
bool dialogFrameTakesTab(QWidget* w) {
    return w->isVisibleTo(w->window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

}  // namespace

DialogFrame::DialogFrame(QWidget* parent) : QWidget(parent) {
    // The layer gives the frame the focus; its proxy passes it on to where it starts.
    setFocusPolicy(Qt::StrongFocus);
    // What the dialog holds is drawn on its white surface.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, KitColors::kSurface);
    setPalette(colours);
}

// The flag is set before the layer is told, so a second call made from finish() or from a slot of
// finished() returns at once, and the first result stands. Without a layer the signal is still
// emitted.
void DialogFrame::closeWith(BlurredPopup::Result result) {
    if (closed_) return;
    closed_ = true;
    if (BlurredPopup* layer = BlurredPopup::containing(this)) layer->finish(result);
    Q_EMIT finished(result);
}

void DialogFrame::setTitle(const QString& title) {
    title_ = title;
    setAccessibleName(title);
    // During construction there is usually no layer yet; showEvent() then passes the kept title
    // on.
    if (BlurredPopup* layer = BlurredPopup::containing(this)) layer->setAccessibleName(title);
}

// Installs the dialog's layout, so a subclass calls either this or sheetColumn(), and once: a
// widget can hold one layout.
QVBoxLayout* DialogFrame::alertColumn(const QString& title) {
    setTitle(title);
    setMinimumWidth(320);
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->addWidget(titleLabel(u"dialog_title"_s, title, 20, this));
    return column;
}

QVBoxLayout* DialogFrame::sheetColumn(const QString& title, qreal titleSize, const std::optional<QString>& closeId) {
    setTitle(title);
    setPreferredWidth(560);
    setMaximumWidth(620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(24, 0, 16, 0);
    head->addWidget(titleLabel(u"dialog_title"_s, title, titleSize, this), 1);
    auto close = [this] { closeWith(); };
    head->addWidget(closeId ? makeCloseButton(close, *closeId) : makeCloseButton(close));
    column->addLayout(head);
    column->addSpacing(12);
    column->addWidget(divider(this));
    return column;
}

void DialogFrame::setSubmitButton(QAbstractButton* button) {
    submit_ = button;
    updateFocusStart();
}

void DialogFrame::setFirstField(QWidget* field) {
    firstField_ = field;
    updateFocusStart();
}

// Looks for the start in the order explicit field, first editable field in the focus chain, submit
// button. It must run again when controls were added or their state changed, which is why the
// setters and showEvent() call it.
void DialogFrame::updateFocusStart() {
    QWidget* start = firstField_.data();
    if (!start) {
        // The first field in tab order, else the submit button.
        for (QWidget* w = nextInFocusChain(); w && w != this && !start; w = w->nextInFocusChain())
            if (isAncestorOf(w) && dialogFrameIsField(w) && dialogFrameTakesTab(w)) start = w;
    }
    if (!start) start = submit_.data();
    // With a disabled start the proxy is cleared and the frame takes the focus itself, so Esc and
    // Enter still reach keyPressEvent().
    if (start && !start->isEnabled()) start = nullptr;
    setFocusProxy(start);
}

// Goes through click(), so the button's own handlers run as for a mouse press. True means that the
// button was pressed, not that its action succeeded.
bool DialogFrame::submit() {
    if (!submit_ || !submit_->isEnabled() || !submit_->isVisibleTo(this)) return false;
    submit_->click();
    return true;
}

// The arguments are taken by value because the coroutine can outlive the caller's own copies. Both
// a false result and an exception end in one log line, such as "Dialog save failed: " followed by
// the error's text, and in false.
QCoro::Task<bool> DialogFrame::runSave(SaveAction action, ErrorLog log, QString what) {
    QString failure;
    try {
        auto task = action();
        if (co_await std::move(task)) co_return true;
        failure = what + u" failed"_s;
    } catch (const std::exception& error) {
        failure = what + u" failed: "_s + QString::fromUtf8(error.what());
    } catch (...) {
        failure = what + u" failed"_s;
    }
    if (log)
        log(failure);
    else
        qWarning("%s", qUtf8Printable(failure));
    co_return false;
}

QWidget* DialogFrame::titleLabel(const std::optional<QString>& id, const QString& title, qreal size, QWidget* parent) {
    QLabel* label = TextT(
        id, title,
        TextStyle{
            .color = KitColors::kText, .fontSize = size, .fontFamily = KitFonts::kBold, .fontWeight = QFont::Bold},
        parent);
    // Has to come before the size policy is read: word wrap makes QLabel mark its policy as
    // height-for-width, and the copy changed below carries that mark along.
    label->setWordWrap(true);
    // Takes the free width and keeps its height following the wrapped lines.
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    label->setSizePolicy(policy);
    return label;
}

QAbstractButton* DialogFrame::makeCloseButton(std::function<void()> onPressed, const QString& id) {
    auto* button = new KsIconButton({.glyph = DialogIcons::kClose,
                                     .onPressed = std::move(onPressed),
                                     .tooltip = DialogTexts::close(),
                                     .iconSize = 24,
                                     .color = KitColors::kText},
                                    this);
    button->setObjectName(id);
    return button;
}

ProgressButton* DialogFrame::dialogButton(const QString& id, const QString& text, const ButtonStyle& style,
                                          std::function<void()> onPressed, QWidget* parent,
                                          std::optional<char16_t> icon) {
    auto* button = new ProgressButton(
        {.testId = id, .onPressed = std::move(onPressed), .style = style, .text = text, .icon = icon}, parent);
    // The row's buttons share its width equally.
    QSizePolicy shared(QSizePolicy::Expanding, QSizePolicy::Fixed);
    shared.setHorizontalStretch(1);
    button->setSizePolicy(shared);
    return button;
}

ProgressButton* DialogFrame::dialogButtonAsync(const QString& id, const QString& text, const ButtonStyle& style,
                                               std::function<QCoro::Task<void>()> onPressed, QWidget* parent,
                                               std::optional<char16_t> icon) {
    // Differs from dialogButton() in filling onPressedAsync instead of onPressed, which hands the
    // button a task to wait for.
    auto* button = new ProgressButton(
        {.testId = id, .onPressedAsync = std::move(onPressed), .style = style, .text = text, .icon = icon}, parent);
    // The row's buttons share its width equally.
    QSizePolicy shared(QSizePolicy::Expanding, QSizePolicy::Fixed);
    shared.setHorizontalStretch(1);
    button->setSizePolicy(shared);
    return button;
}

QWidget* DialogFrame::divider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain child widget paints no background of its own; this makes Qt fill it with the Window
    // colour set below.
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, KitColors::kBorder);
    line->setPalette(colours);
    return line;
}

QColor DialogFrame::actionColor(char16_t glyph) {
    switch (glyph) {
    case DialogIcons::kDeleteOutline: return KitColors::kRed;
    case DialogIcons::kSchool: return KitColors::kPurple;
    case DialogIcons::kDownload: return KitColors::kSuccessGreen;
    case DialogIcons::kUpload: return KitColors::kOrange;
    default: return KitColors::kText;
    }
}

// Gets the keys that the focused control did not use up. Esc and Enter are accepted even when
// there is nothing to run or press, so they do not travel on to the widgets behind the dialog.
void DialogFrame::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        if (escapeAction_) escapeAction_();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        submit();
        event->accept();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

bool DialogFrame::focusNextPrevChild(bool next) {
    // Tab goes round the dialog's own controls only.
    QList<QWidget*> chain;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && dialogFrameTakesTab(w)) chain.push_back(w);
    // True tells Qt that the move was handled; false would let the focus go on to the parent's
    // controls.
    if (chain.isEmpty()) return true;
    QWidget* current = QApplication::focusWidget();
    qsizetype at = chain.indexOf(current);
    // The focus may be on none of these controls, for example on the frame itself: Tab then enters
    // at the first and Shift+Tab at the last.
    if (at < 0)
        at = next ? 0 : chain.size() - 1;
    else
        at = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(at)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void DialogFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // By now the subclass has added its controls, so the search sees fields that were missing when
    // the setters ran.
    updateFocusStart();
    if (BlurredPopup* layer = BlurredPopup::containing(this); layer && !title_.isEmpty())
        layer->setAccessibleName(title_);
}

void DialogFrame::paintEvent(QPaintEvent*) {
    // A white surface with corners rounded by 16.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 16, 16);
    painter.fillPath(path, KitColors::kSurface);
}

QSize DialogFrame::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (preferredWidth_ <= 0) return hint;
    // 16 of margin on each side when the window is narrower.
    int room = preferredWidth_;
    if (QWidget* host = PopupStack::hostFor(this)) room = std::min(room, host->width() - 32);
    // A preferred 620 in a window 500 wide becomes 468, but content that asks for more keeps its
    // own width.
    hint.setWidth(std::max(hint.width(), room));
    return hint;
}

// Tries the popup host, then the window the dialog is embedded in, then the primary screen; 768 is
// the last resort when there is no screen.
int DialogFrame::windowHeight() const {
    if (QWidget* host = PopupStack::hostFor(this)) return host->height();
    if (parentWidget() && window() != this) return window()->height();
    const QScreen* screen = QApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 768;
}

QString DialogTexts::cancel() { return locText(u"global"_s, u"cancel"_s); }
QString DialogTexts::save() { return locText(u"global"_s, u"save"_s); }
QString DialogTexts::close() { return locText(u"global"_s, u"close"_s); }
