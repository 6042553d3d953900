#pragma once

#include "platform/core/expected.h"

#include <QString>

// Loads one of our libraries from the program's own folder and returns the address
// of its exported entry, never searching the library path.
platform::Expected<void*> resolveEntry(const QString& programDirectory, const char* libraryName, const char* symbol);

template <typename Function>
platform::Expected<Function> resolveEntryAs(const QString& programDirectory, const char* libraryName,
                                            const char* symbol) {
    auto entry = resolveEntry(programDirectory, libraryName, symbol);
    if (!entry) return entry.error();
    return reinterpret_cast<Function>(*entry);
}
