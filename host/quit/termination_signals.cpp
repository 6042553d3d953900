/*
 * Carries termination signals from the signal handler to the event loop through a socket pair. The
 * handler writes the signal's number as one byte, the notifier wakes on the other end, and
 * readSignals emits one Qt signal per byte. The descriptors and previous handlers are file-wide
 * because a plain C handler gets no object; a write end of -1 means that nobody is watching.
 */
#include "host/quit/termination_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

constexpr std::array<int, 3> kTerminationSignalNumbers{SIGTERM, SIGINT, SIGHUP};

// The write end of the pair: the only thing a signal handler may touch.
volatile sig_atomic_t terminationSignalsWriteEnd = -1;
int terminationSignalsReadEnd = -1;
std::array<struct sigaction, 3> terminationSignalsPrevious{};

extern "C" void terminationSignalsHandler(int signalNumber) {
    // write() may change errno while the interrupted code has yet to check its own.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (terminationSignalsWriteEnd >= 0) [[maybe_unused]]
        auto written = ::write(terminationSignalsWriteEnd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (terminationSignalsWriteEnd >= 0) {
        std::fputs("Termination signals are already caught by another watcher.\n", stdout);
        return;
    }
    int pair[2];
    // Non-blocking matters at both ends: a full pair cannot hang the handler, and readSignals
    // stops once the pair is drained.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        std::fputs("Cannot watch termination signals: no socket pair.\n", stdout);
        return;
    }
    terminationSignalsWriteEnd = pair[0];
    terminationSignalsReadEnd = pair[1];
    notifier_ = new QSocketNotifier(terminationSignalsReadEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignals(); });

    struct sigaction action {};
    action.sa_handler = terminationSignalsHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kTerminationSignalNumbers.size(); ++i)
        ::sigaction(kTerminationSignalNumbers[i], &action, &terminationSignalsPrevious[i]);
}

TerminationSignals::~TerminationSignals() {
    // An instance whose setup failed owns none of the shared state and must leave it alone.
    if (!notifier_) return;
    // The old handlers return before the descriptors are closed, so that later signals no longer
    // come to this pair.
    for (size_t i = 0; i < kTerminationSignalNumbers.size(); ++i)
        ::sigaction(kTerminationSignalNumbers[i], &terminationSignalsPrevious[i], nullptr);
    delete notifier_;
    notifier_ = nullptr;
    const int writeEnd = terminationSignalsWriteEnd;
    terminationSignalsWriteEnd = -1;
    ::close(writeEnd);
    ::close(terminationSignalsReadEnd);
    terminationSignalsReadEnd = -1;
}

void TerminationSignals::readSignals() {
    unsigned char bytes[16];
    ssize_t count;
    while ((count = ::read(terminationSignalsReadEnd, bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i) Q_EMIT terminationRequested(bytes[i]);
}
