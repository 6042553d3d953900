/*
 * Keeps one callable in the current process state that opens a mode's editor; a later set replaces
 * the earlier one, set with an empty callable clears it, and open then does nothing.
 */
#include "app/widget/user_card/mode_editor_opener.h"

#include "app/utils/process_state.h"

namespace {
struct ModeEditorOpenerState {
    ModeEditorOpener::Opener opener;
};
ModeEditorOpenerState& modeEditorOpenerState() { return ProcessState::current().get<ModeEditorOpenerState>(); }
}  // namespace

void ModeEditorOpener::set(Opener opener) { modeEditorOpenerState().opener = std::move(opener); }

bool ModeEditorOpener::isSet() { return bool(modeEditorOpenerState().opener); }

void ModeEditorOpener::open(const QString& modeId, QWidget* from) {
    if (const Opener& opener = modeEditorOpenerState().opener) opener(modeId, from);
}
