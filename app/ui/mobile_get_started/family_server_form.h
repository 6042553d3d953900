#pragma once

#include "platform/core/expected.h"

#include <QWidget>

#include <functional>
#include <optional>

class InputField;
class ProgressButton;
class QLabel;

// The sign-in page's form for the family's server: a parent pastes the server's address
// (wss://HOST:PORT#sha256=FINGERPRINT) or the text of a pairing QR code, or goes back to
// this computer's own data. The choice is kept for the next start; the form then asks
// for the restart that brings it in (the documents and sign-in of a running program are
// not swapped under it).
class FamilyServerForm : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // "HOST:PORT" of the server this run uses; none: this computer's own back end.
        std::optional<QString> inUse;
        // --server named this run's server: a choice here applies to starts without it.
        bool fromCommandLine = false;
        // "HOST:PORT" of the server the next start uses by this computer's choice.
        std::function<std::optional<QString>()> chosen;
        // Keeps the server that pasted text names: its "HOST:PORT", or the error to show.
        std::function<platform::Expected<QString>(const QString& pasted)> chooseServer;
        std::function<platform::Expected<void>()> chooseThisComputerOnly;
        // Starts the program again; unset: the form asks for a restart by hand.
        std::function<void()> restart;
    };

    explicit FamilyServerForm(Dependencies dependencies, QWidget* parent = nullptr);

    // Whether the form can do anything here (the desktop program with a data folder).
    static bool available(const Dependencies& dependencies) { return bool(dependencies.chooseServer); }

    // What the form shows, as the tests read it.
    QString statusText() const;
    bool restartPromptShown() const;
    std::optional<QString> error() const { return error_; }

    void useServer();
    void useThisComputerOnly();
    void restart();
    // Shows the state again (texts follow the language).
    void refresh();

private:
    void chosen(std::optional<QString> server);

    Dependencies dependencies_;
    std::optional<QString> error_;
    // Set once a choice was kept in this page: what the next start uses.
    std::optional<std::optional<QString>> pendingChoice_;

    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* status_ = nullptr;
    InputField* address_ = nullptr;
    ProgressButton* useServer_ = nullptr;
    ProgressButton* thisComputerOnly_ = nullptr;
    QWidget* restartPrompt_ = nullptr;
    QLabel* restartText_ = nullptr;
    ProgressButton* restartButton_ = nullptr;
};
