#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

// What the App would otherwise keep in process-wide statics: the device clock's
// source, the app time zone, the selected language and its text tables, the build
// environment, the listener tracker's counts, the preferences store, the log, … Each
// piece is a small type private to the code that owns it, made here at its first use
// and destroyed with the state, in the reverse order of making. One state is current
// at a time: the program's start makes one and hands it to the service container,
// and every test runs with a fresh one, so nothing carries over from one to the next.
// Pure caches of immutable data (formatters) stay static. UI thread only.
class ProcessState {
public:
    ProcessState() = default;
    ~ProcessState();
    ProcessState(const ProcessState&) = delete;
    ProcessState& operator=(const ProcessState&) = delete;

    // The installed state; while none is, one that lasts as long as the process.
    static ProcessState& current();

    // The piece of type T, value-initialised at its first use.
    template <typename T>
    T& get();

    // Makes a state current while it lives; the one before is current again after.
    // Scopes end in the reverse order of their beginning.
    class Scope {
    public:
        explicit Scope(ProcessState& state);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ProcessState* previous_;
    };

private:
    struct Piece {
        void* object = nullptr;
        void (*destroy)(void*) = nullptr;
    };
    void* find(std::type_index type) const;
    void keep(std::type_index type, Piece piece);

    std::unordered_map<std::type_index, Piece> pieces_;
    std::vector<std::type_index> made_;  // in the order of making
};

// A fresh state that is current for as long as it lives: what the program's start
// makes before anything else, and what each test runs with.
class ScopedProcessState {
public:
    ScopedProcessState() : scope_(state_) {}
    ProcessState& state() { return state_; }

private:
    ProcessState state_;
    ProcessState::Scope scope_;
};

template <typename T>
T& ProcessState::get() {
    if (void* found = find(typeid(T))) return *static_cast<T*>(found);
    // Made before it is kept: making a piece may use others.
    auto made = std::unique_ptr<T>(new T());
    T& piece = *made;
    keep(typeid(T), Piece{made.release(), [](void* object) { delete static_cast<T*>(object); }});
    return piece;
}
