#pragma once

#include <QUrl>

#include <functional>

// Opens a web address from a text someone else wrote (a link in a description, a
// help text): only http, https and mailto leave the program; a file, a custom scheme
// or a script address is refused. A failed first opening is tried once more.
namespace UrlOpener {

// Hands the address to the desktop; false when it could not.
using Launcher = std::function<bool(const QUrl&)>;

bool isAllowed(const QUrl& url);
// Whether the address was handed on; `launcher` defaults to the desktop's own.
bool open(const QUrl& url, const Launcher& launcher = {});

}  // namespace UrlOpener
