#include "app/widget/url_opener.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

bool UrlOpener::isAllowed(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto") return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool UrlOpener::open(const QUrl& url, const Launcher& launcher) {
    if (!isAllowed(url)) return false;
    const Launcher launch = launcher ? launcher : [](const QUrl& target) { return QDesktopServices::openUrl(target); };
    // The desktop's handler is already an external application; the second try
    // covers a handler that failed to start.
    return launch(url) || launch(url);
}
