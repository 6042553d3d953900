/*
 * Builds the weekday list from localized texts and caps the height of desktop popups at a share of
 * the window's height.
 */
#include "app/constants/app_constants.h"

#include "app/utils/loc_key.h"
#include "app/utils/mixins.h"

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"app_constants"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

QStringList AppConstants::DAYS_FULL_MODES() {
    return {loc(u"monday"_s),   loc(u"tuesday"_s),  loc(u"wednesday"_s), loc(u"thursday"_s),
            loc(u"friday"_s),   loc(u"saturday"_s), loc(u"sunday"_s)};
}

// A window 1000 high gives 570 with a navigation bar and 700 without; the result is not rounded.
double MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double windowHeight, bool isNavBar) { return windowHeight * (isNavBar ? 0.57 : 0.7); }

// Reads the window's height at the moment of the call, so a caller that keeps the result must ask
// again after a resize.
double MAX_DESKTOP_POPUP_CONTENT_HEIGHT(const QWidget* context, bool isNavBar) {
    return MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double(Mixins::windowSize(context).height()), isNavBar);
}
