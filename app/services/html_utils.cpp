/*
 * Passes a valid web address to the held opener and returns its answer; an empty opener gives
 * false.
 */
#include "app/services/html_utils.h"

#include <QDesktopServices>

HtmlUtils::HtmlUtils() : opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

bool HtmlUtils::launchUrl(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https")) return false;
    return opener_ && opener_(url);
}
