#pragma once

#include "platform/core/expected.h"

#include <QString>

#include <optional>

// Which family's server this computer uses, as the program's start found it, and the
// choice its sign-in page keeps in the data folder for the next start. The documents
// and sign-in the App was handed at its start stay those of this run: a new choice
// takes effect when the program starts again. One per process state; unset (no data
// folder) in the web edition and in tests that do not set it.
class FamilyServerSetting {
public:
    static FamilyServerSetting& current();

    // `inUse`: the server this run uses ("wss://…#sha256=…"; empty: this computer's own
    // back end); `fromCommandLine`: --server named it.
    void configure(const QString& dataFolder, const QString& inUse, bool fromCommandLine);
    bool configured() const { return !dataFolder_.isEmpty(); }

    // "HOST:PORT" of the server this run uses; none: this computer's own back end.
    std::optional<QString> inUse() const { return inUse_; }
    bool fromCommandLine() const { return fromCommandLine_; }
    // "HOST:PORT" of the server the next start uses by this computer's choice; none: no
    // choice, or "this computer only".
    std::optional<QString> chosen() const;

    // Reads pasted text (an address or a pairing QR code's text) and keeps the server it
    // names for the next start: its "HOST:PORT", or the error to show (never the text).
    platform::Expected<QString> chooseServer(const QString& pasted);
    // Keeps "this computer only" for the next start.
    platform::Expected<void> chooseThisComputerOnly();

    // "HOST:PORT" of an address.
    static QString shownName(const QString& address);

private:
    QString dataFolder_;
    std::optional<QString> inUse_;
    bool fromCommandLine_ = false;
};
