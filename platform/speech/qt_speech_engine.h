#pragma once

#include "platform/speech/speech_engine.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextToSpeech;

namespace platform {

// The desktop's text-to-speech through Qt: the speech service (speech-dispatcher) when it
// answers, else the local synthesiser (flite), else any other engine Qt offers. Nothing
// is set on it, so the platform's defaults apply. Where none is ready it still builds and
// every request ends with an error.
class QtSpeechEngine : public QObject, public SpeechEngine {
    Q_OBJECT
public:
    // `engines`: the Qt engine names to try, in order, instead of the usual ones.
    explicit QtSpeechEngine(std::optional<QStringList> engines = std::nullopt);
    ~QtSpeechEngine() override;

    // The engines tried when none are named.
    static QStringList preferredEngines();

    bool canSpeak() const;
    // The engine that speaks; empty when none could start.
    QString engineName() const { return engineName_; }

    QCoro::Task<Expected<void>> say(QString text) override;
    void stop() override;

    // How long one request may take before its wait ends with an error, for a speech
    // service that never reports the end.
    static constexpr int kRequestTimeoutMs = 120'000;

private:
    using Done = std::function<void(Expected<void>)>;
    void onStateChanged(int state);
    // Ends the waits of every request so far with `outcome`, later in the event loop.
    void finishAll(Expected<void> outcome);

    std::unique_ptr<QTextToSpeech> speech_;
    QString engineName_;
    std::vector<Done> waiting_;
    QTimer timeout_;
};

}  // namespace platform
