#pragma once

#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/button_style.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

class QBoxLayout;
class QVBoxLayout;
class ProgressButton;

// The glyphs of the Material Icons font that the dialogs draw.
namespace DialogIcons {
inline constexpr char16_t kClose = 0xe5cd;
inline constexpr char16_t kDeleteOutline = 0xe92e;
inline constexpr char16_t kSchool = 0xe80c;
inline constexpr char16_t kDownload = 0xf090;
inline constexpr char16_t kUpload = 0xf09b;
inline constexpr char16_t kLockOutline = 0xe899;
inline constexpr char16_t kVisibility = 0xe8f4;
inline constexpr char16_t kVisibilityOff = 0xe8f5;
inline constexpr char16_t kCheckCircle = 0xe86c;
}  // namespace DialogIcons

// What every dialog of the kit shares: it closes the popup layer that holds it with a
// result, Esc does what its close icon or Cancel does (nothing when it has neither),
// Enter presses its submit button while that is enabled, focus starts in its first field
// (else on the submit button) and Tab stays inside, and its accessible name is its title.
class DialogFrame : public QWidget {
    Q_OBJECT
public:
    // A save or submit step: true when it went through; false or a thrown error leave the
    // dialog open for another try.
    using SaveAction = std::function<QCoro::Task<bool>()>;
    // Where a failed step is reported; qWarning when not given.
    using ErrorLog = std::function<void(const QString&)>;

    explicit DialogFrame(QWidget* parent = nullptr);

    // Closes the layer that holds this dialog with `result` (none: no answer), once.
    void closeWith(BlurredPopup::Result result = std::nullopt);
    bool closed() const { return closed_; }

    void setTitle(const QString& title);
    // What Esc does; none: Esc does nothing.
    void setEscapeAction(std::function<void()> action) { escapeAction_ = std::move(action); }
    // The button that Enter presses while it is enabled.
    void setSubmitButton(QAbstractButton* button);
    QAbstractButton* submitButton() const { return submit_; }
    // The field that takes the focus first.
    void setFirstField(QWidget* field);

    // The width it takes when the window has room (0: its content's).
    void setPreferredWidth(int width) { preferredWidth_ = width; }
    QSize sizeHint() const override;

    // Presses the submit button as Enter does; false when there is none or it is disabled.
    bool submit();

    // Runs `action`, reporting a failure (false or a thrown error) to `log`; true when it
    // went through.
    static QCoro::Task<bool> runSave(SaveAction action, ErrorLog log, QString what);

    // The parts the frames are built from.
    static QWidget* titleLabel(const std::optional<QString>& id, const QString& title, qreal size, QWidget* parent);
    // The close icon: "global"/"close" as its tool tip, "tid_close" unless `id` is given.
    QAbstractButton* makeCloseButton(std::function<void()> onPressed, const QString& id = QStringLiteral("tid_close"));
    // A button of the dialog's bottom row, its test id `id`.
    static ProgressButton* dialogButton(const QString& id, const QString& text, const ButtonStyle& style,
                                        std::function<void()> onPressed, QWidget* parent,
                                        std::optional<char16_t> icon = std::nullopt);
    // The same with an asynchronous action, busy until it ends.
    static ProgressButton* dialogButtonAsync(const QString& id, const QString& text, const ButtonStyle& style,
                                             std::function<QCoro::Task<void>()> onPressed, QWidget* parent,
                                             std::optional<char16_t> icon = std::nullopt);
    // A divider 1 high in the border grey.
    static QWidget* divider(QWidget* parent);
    // The colour of a head action's icon.
    static QColor actionColor(char16_t glyph);

Q_SIGNALS:
    // After the dialog closed, with its result.
    void finished(BlurredPopup::Result result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The height of the window the dialog is shown over (its own screen's before it is).
    int windowHeight() const;
    // The small alerts' frame: `title` as the dialog's title and its first line, 320 to
    // 560 wide; the column under the title is given for the rest.
    QVBoxLayout* alertColumn(const QString& title);
    // The sheets' frame: `title` as the dialog's title and, in a head of `titleSize`, with
    // the close icon (`closeId` as its test id, "tid_close" when none), a divider under it,
    // 560 wide where the window has room; the column under the divider, edge to edge, is
    // given for the rest.
    QVBoxLayout* sheetColumn(const QString& title, qreal titleSize,
                             const std::optional<QString>& closeId = std::nullopt);

private:
    void updateFocusStart();

    std::function<void()> escapeAction_;
    QPointer<QAbstractButton> submit_;
    QPointer<QWidget> firstField_;
    QString title_;
    int preferredWidth_ = 0;
    bool closed_ = false;
};

// Shows `dialog` as a sheet over the window of `from`; what its `result()` held when it
// closed (none after Cancel or the close icon).
template <class Dialog>
auto showSheetForResult(QWidget* from, Dialog* dialog) -> QCoro::Task<std::remove_cvref_t<decltype(dialog->result())>> {
    using Result = std::remove_cvref_t<decltype(dialog->result())>;
    auto result = std::make_shared<Result>();
    QObject::connect(dialog, &DialogFrame::finished, dialog,
                     [dialog, result](const BlurredPopup::Result&) { *result = dialog->result(); });
    auto showing = PopupStack::showInModalBottomSheet(from, dialog);
    co_await std::move(showing);
    Result answer = *result;
    co_return answer;
}

// The texts the dialogs share.
namespace DialogTexts {
QString cancel();
QString save();
QString close();
}  // namespace DialogTexts
