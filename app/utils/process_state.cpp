#include "app/utils/process_state.h"

namespace {
ProcessState* installed = nullptr;
}  // namespace

ProcessState::~ProcessState() {
    // A piece that uses another while it goes may make it anew: that one goes too.
    while (!made_.empty()) {
        const std::type_index type = made_.back();
        made_.pop_back();
        const Piece piece = pieces_.at(type);
        pieces_.erase(type);
        piece.destroy(piece.object);
    }
}

ProcessState& ProcessState::current() {
    if (installed) return *installed;
    // Code that runs before any state is installed; never destroyed, as statics are not
    // reliably destroyed after the application object.
    static ProcessState* lasting = new ProcessState();
    return *lasting;
}

void* ProcessState::find(std::type_index type) const {
    const auto it = pieces_.find(type);
    return it != pieces_.end() ? it->second.object : nullptr;
}

void ProcessState::keep(std::type_index type, Piece piece) {
    pieces_.emplace(type, piece);
    made_.push_back(type);
}

ProcessState::Scope::Scope(ProcessState& state) : previous_(installed) { installed = &state; }

ProcessState::Scope::~Scope() { installed = previous_; }
