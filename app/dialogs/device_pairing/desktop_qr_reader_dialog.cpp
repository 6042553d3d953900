/*
 * Lays out five one-character boxes for a pairing code and mirrors what they hold in a shared
 * list, codeChars_, from which both the link button's state and the returned code are worked out.
 * Edits go through onBoxEdited, which updates the list at once but leaves moving the focus and
 * rewriting boxes to a zero-delay timer. Backspace in an empty box is handled by the event filter
 * instead. Pressing the link button closes the popup with the joined code, which open() hands to
 * its caller.
 */
#include "app/dialogs/device_pairing/desktop_qr_reader_dialog.h"

#include "app/input_formatters/upper_case_text_formatter.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kQrReaderPage = u"page_qr_code"_s;
QString qrReaderText(const QString& key) { return locText(kQrReaderPage, key); }

constexpr int kQrReaderBoxWidth = 64;
// A box takes a pasted code with the spaces or line end copied around it.
constexpr int kQrReaderPasteLength = 32;

// Used both as the field id and as the object name, tid_code_0 to tid_code_4, by which the
// constructor finds the boxes again.
QString qrReaderBoxId(int index) { return u"tid_code_"_s + QString::number(index); }

// The description and the row of boxes; the dialog finds the boxes by their ids.
QWidget* qrReaderContent(const std::function<void(int, const QString&)>& onEdited) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 8);
    column->setSpacing(16);
    QLabel* description = TextT(u"tid_reader_description"_s, qrReaderText(u"reader_description"_s),
                                TextStyle{.color = KitColors::kTextLabel, .fontSize = 14}, content);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);
    column->addWidget(description);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (int i = 0; i < DesktopQrReaderDialog::kCodeLength; ++i) {
        // A box takes more than one character, so a pasted code arrives whole and is spread
        // over the boxes; typing keeps one character per box.
        auto* box = new InputField({.id = qrReaderBoxId(i),
                                    .onChanged = [onEdited, i](const QString& value) { onEdited(i, value); },
                                    .maxLength = kQrReaderPasteLength,
                                    .inputFormatter = new UpperCaseTextFormatter,
                                    .textAlign = Qt::AlignCenter,
                                    .style = TextStyle{.color = KitColors::kTextInput,
                                                       .fontSize = 28,
                                                       .fontFamily = KitFonts::kBold,
                                                       .fontWeight = QFont::Bold},
                                    .padding = QMargins(0, 0, 0, 0)},
                                   content);
        box->setObjectName(qrReaderBoxId(i));
        box->setFixedWidth(kQrReaderBoxWidth);
        row->addWidget(box);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return content;
}

// The help about linking a device, when the caller can show it now.
std::vector<BasicDialogHead::Action> qrReaderHelp(const DesktopQrReaderDialog::Dependencies& dependencies,
                                                  std::function<void()> onTap) {
    // Reads the parameter, as the dialog's own dependencies_ is not built yet when this runs.
    // Without a title or openHelp the list is empty and the frame gets no help action.
    const std::optional<QString> title = dependencies.helpTitle ? dependencies.helpTitle() : std::nullopt;
    if (!title || !dependencies.openHelp) return {};
    return {BasicDialogHead::Action{.visual = DialogIcons::kSchool, .text = *title, .onTap = std::move(onTap)}};
}

}  // namespace

// Starts the list with five empty strings. Its length stays five from then on, which keeps
// indexing it by box number valid.
DesktopQrReaderDialog::DesktopQrReaderDialog(Dependencies dependencies, QWidget* parent)
    : DesktopQrReaderDialog(std::move(dependencies), std::make_shared<QStringList>(kCodeLength), parent) {}

// The callbacks that capture this are created before dependencies_, codeChars_ and boxes_ exist,
// so they may run only after those are built. canSave captures the shared list instead, and
// qrReaderHelp reads the parameter before it is moved into dependencies_.
DesktopQrReaderDialog::DesktopQrReaderDialog(Dependencies dependencies, std::shared_ptr<QStringList> codeChars,
                                             QWidget* parent)
    : BasicDialogHead(qrReaderContent([this](int index, const QString& value) { onBoxEdited(index, value); }),
                      {.title = qrReaderText(u"parent_page_title"_s),
                       .onSave = [this] { return link(); },
                       .canSave = [codeChars] { return canLinkCode(*codeChars); },
                       .saveText = qrReaderText(u"link_device_btn"_s),
                       .id = u"tid_qr_reader"_s,
                       .actions = qrReaderHelp(dependencies,
                                               [this] {
                                                   if (dependencies_.openHelp) dependencies_.openHelp(this);
                                               })},
                      parent),
      dependencies_(std::move(dependencies)),
      codeChars_(std::move(codeChars)) {
    setObjectName(u"tid_qr_reader_dialog"_s);
    const std::optional<QString> helpTitle = dependencies_.helpTitle ? dependencies_.helpTitle() : std::nullopt;
    hasHelp_ = helpTitle && dependencies_.openHelp;
    setPreferredWidth(480);
    for (int i = 0; i < kCodeLength; ++i) {
        // Each lookup must succeed, since the next line uses the pointer directly.
        boxes_[std::size_t(i)] = findChild<InputField*>(qrReaderBoxId(i));
        boxes_[std::size_t(i)]->lineEdit()->installEventFilter(this);
    }
    setFirstField(boxes_[0]->editor());
    refresh();
}

// Checks again, so a call with an incomplete code returns false and leaves the dialog open. The
// code travels as a string in a QVariant, which is what open() tests for.
QCoro::Task<bool> DesktopQrReaderDialog::link() {
    if (!canLink()) co_return false;
    closeWith(QVariant(code()));
    co_return true;
}

QString DesktopQrReaderDialog::code() const { return codeChars_->join(QString()); }

// Each entry holds at most one character, so five after trimming means every box is filled and
// neither end is a space. A, B, empty, C, D joins to four characters and is refused; a space
// before A, B, C, D trims to four as well.
bool DesktopQrReaderDialog::canLinkCode(const QStringList& codeChars) {
    return codeChars.join(QString()).trimmed().size() == kCodeLength;
}

bool DesktopQrReaderDialog::canLink() const { return canLinkCode(*codeChars_); }

int DesktopQrReaderDialog::focusedBox() const {
    for (int i = 0; i < kCodeLength; ++i)
        if (boxes_[std::size_t(i)]->lineEdit()->hasFocus()) return i;
    return -1;
}

// Ignores an index outside 0 to 4, so onBoxEdited can ask for the box after the last one.
// Selecting the content lets the next typed character replace it instead of making a two-character
// value that would spread onwards.
void DesktopQrReaderDialog::focusBox(int index) {
    if (index < 0 || index >= kCodeLength) return;
    QLineEdit* line = boxes_[std::size_t(index)]->lineEdit();
    line->setFocus(Qt::OtherFocusReason);
    line->selectAll();
}

// If setText reports the change back to onBoxEdited, the flag makes that call return at once. The
// value must already be in codeChars_.
void DesktopQrReaderDialog::setBoxQuietly(int index, const QString& value) {
    settingBoxes_ = true;
    boxes_[std::size_t(index)]->setText(value);
    settingBoxes_ = false;
}

void DesktopQrReaderDialog::onBoxEdited(int index, const QString& value) {
    if (settingBoxes_ || index < 0 || index >= kCodeLength) return;
    QStringList& chars = *codeChars_;
    if (value == chars[index]) return;
    // The box is still inside its own change when it reports it: moving the focus or
    // rewriting boxes waits for the next turn of the event loop.
    if (value.size() > 1) {
        // A paste, or a character typed into a full box: one character per box from here on.
        const QString pasted = value.size() > 2 ? value.trimmed() : value;
        // Anything past the last box is dropped. " AB12C " pasted into box 0 is trimmed, fills all
        // five and ends with at = 5, so the focus goes to box 4. "XYZ" pasted into box 3 stores X
        // and Y only. A blank paste trims to nothing, at stays at index, and the next check
        // empties the box.
        int at = index;
        for (qsizetype i = 0; i < pasted.size() && at < kCodeLength; ++i, ++at) chars[at] = pasted.mid(i, 1);
        if (at == index) chars[index] = QString();
        const int focus = std::min(at, kCodeLength - 1);
        // Reads codeChars_ when it runs, so edits made in between are kept. With the dialog as
        // context, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, this, [this, focus] {
            for (int i = 0; i < kCodeLength; ++i)
                if (boxes_[std::size_t(i)]->text() != (*codeChars_)[i]) setBoxQuietly(i, (*codeChars_)[i]);
            focusBox(focus);
        });
    } else if (!value.isEmpty()) {
        QTimer::singleShot(0, this, [this, index] { focusBox(index + 1); });
        chars[index] = value;
    } else {
        // Tests the stored character before the next line clears it. Emptying box 0 leaves the
        // focus there.
        if (index > 0 && !chars[index].isEmpty()) QTimer::singleShot(0, this, [this, index] { focusBox(index - 1); });
        chars[index] = QString();
    }
    refresh();
}

bool DesktopQrReaderDialog::eventFilter(QObject* watched, QEvent* event) {
    // In a filled box the key passes on to the line edit, and the deletion reaches onBoxEdited as
    // an empty value. The focus can move at once here, because the line edit has not started
    // handling the key.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
        // Backspace in an empty box goes back to the one before.
        for (int i = 1; i < kCodeLength; ++i) {
            if (watched != boxes_[std::size_t(i)]->lineEdit() || !(*codeChars_)[i].isEmpty()) continue;
            focusBox(i - 1);
            return true;
        }
    }
    return BasicDialogHead::eventFilter(watched, event);
}

QCoro::Task<std::optional<QString>> DesktopQrReaderDialog::open(QWidget* from, Dependencies dependencies) {
    auto* dialog = new DesktopQrReaderDialog(std::move(dependencies));
    auto showing = PopupStack::showInPopup(from, dialog);
    // Waits until the popup closes. Afterwards only the result is read, not the dialog pointer; a
    // result without a string counts as no code.
    const BlurredPopup::Result result = co_await std::move(showing);
    if (result && result->canConvert<QString>()) co_return result->toString();
    co_return std::nullopt;
}
