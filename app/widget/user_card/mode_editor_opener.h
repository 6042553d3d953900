#pragma once

#include <QString>

#include <functional>

class QWidget;

// Who opens a mode's editor from a mode row. The mode editors register themselves; a
// row shows its edit link only while one is registered.
namespace ModeEditorOpener {

using Opener = std::function<void(const QString& modeId, QWidget* from)>;

void set(Opener opener);
bool isSet();
// Opens the editor of `modeId`; nothing when no opener is registered.
void open(const QString& modeId, QWidget* from);

}  // namespace ModeEditorOpener
