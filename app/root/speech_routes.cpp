/*
 * Connects the Speeker button to Qt's speech engine and to the toast overlay. The engine is passed
 * as a factory, so gathering the dependencies creates none; each createEngine call returns a new
 * engine that its caller owns.
 */
#include "app/root/speech_routes.h"

#include "app/main/globals_provider.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "platform/speech/qt_speech_engine.h"

Speeker::Dependencies SpeechRoutes::speeker(GlobalsProvider& container) {
    return {
        .createEngine = []() -> std::unique_ptr<platform::SpeechEngine> {
            return std::make_unique<platform::QtSpeechEngine>();
        },
        .showToast = [&container](
                         const QString& text,
                         ToastType type) { TopToast::show(container.toastOverlay(), {.text = text, .type = type}); },
    };
}

Speeker* SpeechRoutes::makeSpeeker(GlobalsProvider& container, const QString& text, QWidget* parent) {
    return new Speeker(speeker(container), text, parent);
}
