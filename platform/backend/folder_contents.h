#pragma once

#include "platform/core/expected.h"

#include <QString>
#include <QStringList>

namespace platform {

// A small record, kept in the data folder, of which of its stores held data when the
// folder last opened whole. A store that held data and is now missing or empty lost
// it (a file cut to nothing, deleted by hand): the open reports that instead of
// starting an empty store in its place.
//
// The files the record follows, relative to the data folder. A new store is one line.
QStringList trackedDataFiles();

// The record's file name in the data folder.
inline constexpr char16_t kFolderContentsFile[] = u"folder-contents.json";

// "data-loss" naming every followed file the record says held data and that is now
// missing or empty; success when the record is missing (a new folder). A record that
// cannot be read is not trusted and not acted on: it is written anew at the next open.
Expected<void> checkFolderContents(const QString& dataFolder);

// Records which followed files hold data now. A file only ever joins the record here:
// a store emptied on purpose is left out by deleting the record with the program closed.
void recordFolderContents(const QString& dataFolder);

}  // namespace platform
