/*
 * Turns a library name and a symbol into an address, with one error code for both load and lookup
 * failures.
 */
#include "host/app_loader.h"

#include <QDir>
#include <QLibrary>

platform::Expected<void*> resolveEntry(const QString& programDirectory, const char* libraryName, const char* symbol) {
    // The library stays loaded for the life of the process.
    QLibrary library(QDir(programDirectory).filePath(QString::fromLatin1(libraryName)));
    if (!library.load()) return platform::Error{QStringLiteral("LIBRARY_NOT_LOADED"), library.errorString()};
    QFunctionPointer entry = library.resolve(symbol);
    if (!entry) return platform::Error{QStringLiteral("LIBRARY_NOT_LOADED"), library.errorString()};
    // Destroying the local QLibrary does not unload it, so this address outlives the call.
    return reinterpret_cast<void*>(entry);
}
