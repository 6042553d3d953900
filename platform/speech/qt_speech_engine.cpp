/*
 * Speaks text through the first Qt engine that starts and lets callers await the end of each
 * request. A request parks its callback in `waiting_`; a state change, a stop, a new request, the
 * timeout or destruction then ends it through one shared function. A single timer covers whatever
 * is waiting.
 */
#include "platform/speech/qt_speech_engine.h"

#include "platform/core/callback_awaiter.h"
#include "platform/core/error_codes.h"

#include <QCoreApplication>
#include <QTextToSpeech>

using namespace Qt::StringLiterals;

namespace platform {

QStringList QtSpeechEngine::preferredEngines() {
    QStringList order{u"speechd"_s, u"flite"_s};
    for (const QString& name : QTextToSpeech::availableEngines())
        if (!order.contains(name)) order.append(name);
    return order;
}

QtSpeechEngine::QtSpeechEngine(std::optional<QStringList> engines) {
    const QStringList available = QTextToSpeech::availableEngines();
    for (const QString& name : engines ? *engines : preferredEngines()) {
        // The preferred list names its first two engines whether or not they are installed, so
        // absent ones are passed over here.
        if (!available.contains(name)) continue;
        auto speech = std::make_unique<QTextToSpeech>(name);
        if (speech->state() == QTextToSpeech::Error) continue;
        speech_ = std::move(speech);
        engineName_ = name;
        break;
    }
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, [this] {
        finishAll(Error{QString(errc::kDeadlineExceeded), u"The speech engine did not finish in time"_s});
    });
    if (speech_)
        connect(speech_.get(), &QTextToSpeech::stateChanged, this,
                [this](QTextToSpeech::State state) { onStateChanged(int(state)); });
}

QtSpeechEngine::~QtSpeechEngine() {
    if (speech_) {
        // Disconnecting first keeps the stop from reporting a state change, which could end the
        // waits as successful before they are ended as aborted below.
        speech_->disconnect(this);
        speech_->stop();
    }
    finishAll(Error{QString(errc::kAborted), u"The speech engine was closed"_s});
}

bool QtSpeechEngine::canSpeak() const { return speech_ && speech_->state() != QTextToSpeech::Error; }

QCoro::Task<Expected<void>> QtSpeechEngine::say(QString text) {
    if (!canSpeak()) {
        const QString reason = speech_ ? speech_->errorString() : u"No text-to-speech engine is available"_s;
        co_return Error{QString(errc::kUnavailable), reason};
    }
    // Qt ends the speech in progress for a new one; its wait ends with it.
    finishAll({});
    auto waiting = awaitCallback<Expected<void>>([this, text](Done done) {
        // Registered before speaking starts, so a state change raised during the call already
        // finds it.
        waiting_.push_back(std::move(done));
        timeout_.start(kRequestTimeoutMs);
        speech_->say(text);
    });
    Expected<void> outcome = co_await std::move(waiting);
    co_return outcome;
}

void QtSpeechEngine::stop() {
    if (speech_) speech_->stop();
    finishAll({});
}

void QtSpeechEngine::onStateChanged(int state) {
    // Other states, such as speaking, leave the waits alone.
    if (state == QTextToSpeech::Ready) finishAll({});
    if (state == QTextToSpeech::Error)
        finishAll(Error{QString(errc::kUnavailable), speech_ ? speech_->errorString() : QString()});
}

void QtSpeechEngine::finishAll(Expected<void> outcome) {
    if (waiting_.empty()) return;
    timeout_.stop();
    // Later, so no waiting caller runs inside this engine's calls or its destruction.
    QTimer::singleShot(0, QCoreApplication::instance(), [waiting = std::move(waiting_), outcome] {
        // The lambda owns the list and the application object is its context, so this can still
        // run after the engine is gone.
        for (const Done& done : waiting) done(outcome);
    });
    // A moved-from vector has unspecified contents; clearing makes it empty for the next request.
    waiting_.clear();
}

}  // namespace platform
