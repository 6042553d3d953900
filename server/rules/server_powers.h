#pragma once

namespace server {

// The back end's own work (reactions, housekeeping, publishing) runs with the powers
// the hosted service gives its admin clients: while a ServerPowers lives on a thread,
// the document rules let that thread's requests through.
//
// Hold one only around the synchronous start of store operations, never across a
// co_await: the App's requests run on the same thread, and none may run while it is
// held. An operation that suspends before its check is then refused, not let through.
class ServerPowers {
public:
    ServerPowers();
    ~ServerPowers();
    ServerPowers(const ServerPowers&) = delete;
    ServerPowers& operator=(const ServerPowers&) = delete;

    static bool active();
};

}  // namespace server

namespace server {

// Starts an operation with the back end's powers: `start` runs while they are held and
// gives a task, which the caller awaits after they end.
template <typename Start>
auto startWithServerPowers(Start&& start) {
    ServerPowers powers;
    return start();
}

}  // namespace server
