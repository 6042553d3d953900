#pragma once

#include "app/utils/validators.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/text_style.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QValidator;
class QVariantAnimation;

// The App's text input: Qt's QLineEdit (or QPlainTextEdit for more than one line) in a
// frame that paints the rounded outline, the floating label, the hint, the error line and
// the shake. Its validation can shake it, its change listener can be limited to valid
// text, and read-only it is the display of the date, time and duration fields.
class InputField : public QWidget {
    Q_OBJECT
public:
    using Validator = Validators::Validator;
    enum class AutovalidateMode { disabled, always, onUserInteraction };

    struct Options {
        std::optional<QString> id;
        std::optional<QString> label;
        std::optional<QString> hint;
        // Help text behind an info icon at the end, when there is no `suffix`.
        std::optional<QString> tooltip;
        QString initialValue;
        std::function<void(const QString&)> onChanged;
        // `onChanged` only for text that `validator` accepts.
        bool onChangedOnlyWhenValid = false;
        std::function<void(const QString&)> onFieldSubmitted;
        std::function<void()> onTap;
        bool readOnly = false;
        bool obscureText = false;
        Validator validator;
        // Used instead of `validator` while read-only.
        Validator readOnlyValidator;
        AutovalidateMode autovalidateMode = AutovalidateMode::disabled;
        bool shakeOnError = false;
        // Shown whatever the validation says.
        std::optional<QString> errorText;
        std::optional<QColor> errorColor;
        // Drawn behind the error hint, for a field on a page where no error colour reads
        // (the start screens' blue gradient).
        std::optional<QColor> errorPlate;
        std::optional<int> maxLength;          // 100 when absent; no counter is shown
        QValidator* inputFormatter = nullptr;  // taken over; single-line fields only
        Qt::InputMethodHints inputMethodHints = Qt::ImhNone;
        int minLines = 1;
        int maxLines = 1;
        std::optional<Qt::Alignment> textAlign;
        std::optional<TextStyle> style;
        QWidget* prefixIcon = nullptr;  // taken over
        std::optional<int> prefixWidth;
        QWidget* suffix = nullptr;  // taken over; replaces the tooltip icon
        std::optional<int> suffixWidth;
        QWidget* trailing = nullptr;  // right of the field, outside its border; taken over
        std::optional<QMarginsF> contentPadding;
        std::optional<QMargins> padding;  // 4 above and 12 below when absent
        std::optional<QColor> fillColor;
    };

    static constexpr int kDefaultMaxLength = 100;
    static constexpr int kShakeMs = 320;
    static constexpr qreal kBorderRadius = 16;
    static inline const QColor kErrorRed = KitColors::kRed;
    static inline const QColor kTextColor = KitColors::kTextInput;
    static inline const QColor kLabelColor = KitColors::withAlpha(KitColors::kTextLabel, 191 / 255.0);  // 75 %
    static inline const QColor kPlaceholderColor = KitColors::kTextSecondary;

    explicit InputField(Options options, QWidget* parent = nullptr);
    ~InputField() override;

    QString text() const;
    // Sets the text as code does (the change listener hears it).
    void setText(const QString& text);
    // The caller's new initial text: a read-only field shows it on the next event-loop
    // turn; an editable one keeps what the user typed.
    void setInitialValue(const QString& value);
    void setErrorText(std::optional<QString> errorText);

    // Runs the validator that applies (read-only or not), shows its message and shakes
    // when asked to; gives the message.
    std::optional<QString> validate();
    // Validates every field under `form`; true when all pass.
    static bool validateForm(QWidget* form);

    // The error shown under the field now, if any.
    std::optional<QString> shownError() const;
    bool isInError() const { return shownError().has_value(); }
    bool isReadOnly() const { return options_.readOnly; }
    // The inner padding in use: 12 at the sides; 7.5 above and below with a label, 15 without.
    QMarginsF effectiveContentPadding() const;
    QColor textColor() const;
    QColor borderColor() const;
    qreal borderWidth() const;
    bool labelFloats() const;

    // The text editor underneath (a QLineEdit or a QPlainTextEdit).
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return line_; }
    QPlainTextEdit* plainTextEdit() const { return multi_; }
    QWidget* suffixWidget() const { return suffix_; }
    QWidget* prefixWidget() const { return prefix_; }
    QLabel* errorLabel() const { return error_; }

    // How often a shake started, and the horizontal offset of the shake at progress
    // `t` (0…1, after the ease-out curve).
    int shakeCount() const { return shakeCount_; }
    qreal shakeOffset() const { return shakeOffset_; }
    static qreal shakeOffsetAt(qreal t);

    // A Material Icons glyph of the fields' icons.
    static QLabel* makeIcon(char16_t glyph, int size = 20, std::optional<QColor> color = std::nullopt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintFrame();
    void textChangedByAnyone();
    void notifyChange();
    void startShake();
    void setShakeOffset(qreal offset);
    void refreshLook();
    QFont textFont() const;
    int editorHeight() const;

    Options options_;
    QWidget* shakeHost_ = nullptr;
    QWidget* row_ = nullptr;
    QWidget* frame_ = nullptr;
    QHBoxLayout* frameLayout_ = nullptr;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    QWidget* prefix_ = nullptr;
    QWidget* suffix_ = nullptr;
    QLabel* error_ = nullptr;
    QVariantAnimation* shake_ = nullptr;
    qreal shakeOffset_ = 0;
    int shakeCount_ = 0;
    std::optional<QString> validationError_;
    bool userInteracted_ = false;
    bool hasFocus_ = false;
    struct NotifiedState {
        QString text;
        int cursor = -1;
        int selectionStart = -1;
        int selectionLength = 0;
        friend bool operator==(const NotifiedState&, const NotifiedState&) = default;
    };
    std::optional<NotifiedState> lastNotified_;
};
