#pragma once

#include <QUrl>

#include <functional>

// Opens addresses outside the application: in the system's browser on the desktop.
// Tests replace the opener to see what would be opened.
class HtmlUtils {
public:
    using Opener = std::function<bool(const QUrl&)>;

    HtmlUtils();
    explicit HtmlUtils(Opener opener) : opener_(std::move(opener)) {}

    // Whether the address was handed to the browser. Only http and https addresses are
    // opened: a link built from outside input can never start a program or a file.
    bool launchUrl(const QUrl& url) const;

private:
    Opener opener_;
};
