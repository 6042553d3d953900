#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for this computer's unlock PIN before the App quits on a child's computer. Shown
// in a popup layer: it closes with true only when QUIT is pressed with an accepted PIN,
// and with no value when it is closed otherwise. It only checks; the caller decides what
// the PIN lets through.
class UnlockPinDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 400;
    static constexpr int kMaxDigits = 6;

    struct Dependencies {
        // Whether the entry is accepted; the service counts the wrong tries and locks
        // entry after three of them.
        std::function<QCoro::Task<bool>(QString entered)> comparePin;
        // When the try that locked entry was made, while entry is locked.
        std::function<std::optional<QDateTime>()> lockedSince;
        std::function<QDateTime()> now;
        std::function<void(const QString& message)> logWarning;
    };
    explicit UnlockPinDialog(Dependencies dependencies, QWidget* parent = nullptr);

    // What a locked entry says: the whole minutes left of the lock-out that began at
    // `since`, 3, 2 or 1, never 0 while it lasts.
    static QString lockedOutText(const QDateTime& since, const QDateTime& now);

    // The message under the field, empty for none.
    QString errorText() const;

protected:
    // Esc cancels, as the Cancel button does (Enter in the field confirms).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cancel();
    void submit();
    void showResult(bool accepted);

    Dependencies dependencies_;
    QLineEdit* pin_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* quit_ = nullptr;
    bool checking_ = false;
};
