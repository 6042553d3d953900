#pragma once

#include "app/enum/toast_type.h"
#include "platform/speech/speech_engine.h"

#include <QAbstractButton>

#include <functional>
#include <memory>

// A small round button that reads a short text aloud (a child hears an activity's or a
// goal's name). It makes its speech engine at the first tap and keeps it while it lives;
// a button never tapped touches no speech facility. Going away, it stops what it says.
// Enter and Space speak as a tap does.
class Speeker : public QAbstractButton {
    Q_OBJECT
public:
    struct Dependencies {
        // Makes the engine at the first tap; null when none can be made.
        std::function<std::unique_ptr<platform::SpeechEngine>()> createEngine;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    static constexpr int kSide = 32;
    static constexpr int kIconSize = 20;

    Speeker(Dependencies dependencies, QString text, QWidget* parent = nullptr);
    ~Speeker() override;

    // The text read at the next tap; also the button's name.
    void setSpokenText(const QString& text);
    const QString& spokenText() const { return text_; }
    bool hasEngine() const { return engine_ != nullptr; }

    // The tap: reads the text aloud.
    void speak();

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showUnavailable();

    Dependencies dependencies_;
    QString text_;
    std::unique_ptr<platform::SpeechEngine> engine_;
};
