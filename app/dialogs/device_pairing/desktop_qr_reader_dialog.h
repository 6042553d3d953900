#pragma once

#include "app/widget/dialogs/basic_dialog_head.h"

#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class InputField;

// Takes the five-character code another computer shows while it waits to be linked:
// one box per character, in capitals. Pressing "link" closes it with the code as typed;
// the caller then links the device.
class DesktopQrReaderDialog : public BasicDialogHead {
    Q_OBJECT
public:
    static constexpr int kCodeLength = 5;
    static inline const QString kLearningCardId = QStringLiteral("0.4");

    struct Dependencies {
        // The title of the help about linking a device; none when it cannot be shown
        // (no account known yet, or no such card).
        std::function<std::optional<QString>()> helpTitle;
        std::function<void(QWidget* from)> openHelp;
    };

    explicit DesktopQrReaderDialog(Dependencies dependencies, QWidget* parent = nullptr);

    // The five boxes joined, untrimmed.
    QString code() const;
    // Whether the joined boxes, trimmed, are exactly five characters.
    bool canLink() const;
    InputField* box(int index) const { return boxes_.at(std::size_t(index)); }
    int focusedBox() const;
    bool hasHelp() const { return hasHelp_; }

    // What a box reports when its text changes: the focus moves on or back and the
    // button follows. More than one character (a paste) spreads over this box and the
    // ones after it.
    void onBoxEdited(int index, const QString& value);

    // The typed code when "link" was pressed; none when it was closed.
    static QCoro::Task<std::optional<QString>> open(QWidget* from, Dependencies dependencies);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The frame asks whether "link" may be pressed while it is built, before this
    // dialog's members exist: the typed characters are made first and shared with it.
    DesktopQrReaderDialog(Dependencies dependencies, std::shared_ptr<QStringList> codeChars, QWidget* parent);
    static bool canLinkCode(const QStringList& codeChars);

    QCoro::Task<bool> link();
    void focusBox(int index);
    void setBoxQuietly(int index, const QString& value);

    Dependencies dependencies_;
    std::array<InputField*, kCodeLength> boxes_{};
    std::shared_ptr<QStringList> codeChars_;
    bool hasHelp_ = false;
    bool settingBoxes_ = false;
};
