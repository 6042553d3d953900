/*
 * Puts the last known position of each family member on a map and, in the full layout, lists the
 * members who have no marker. A new member list starts one breadcrumb query per member; each
 * answer is kept in lastBreadcrumbs_, turned into a marker and followed by refresh(), which works
 * out the map's state and the members row from what is stored. Markers live in one of two stores,
 * chosen once in the constructor: desktopMarkers_, filled at once, or webMarkers_, filled when a
 * picture has been drawn. A timer sends the kept breadcrumbs down the same path again.
 */
#include "app/ui/mobile_main/dashboard_screen/family_map_view.h"

#include "app/extensions/timestamp_extensions.h"
#include "app/ui/mobile_main/dashboard_screen/location_card_parts.h"
#include "app/ui/mobile_main/dashboard_screen/location_history_track.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/theme/location_colors.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"family_map_view"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

QLabel* familyMapTitle(QWidget* parent) {
    auto* title = new QLabel(loc(u"family_location_title"_s), parent);
    title->setObjectName(u"tid_family_map_title"_s);
    title->setFont(KitFonts::bold(18));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, KitColors::kText);
    title->setPalette(palette);
    return title;
}

// The ids keep the list's order, so two lists with the same members in another order compare as
// different in setListOfAvatars.
QStringList familyMapIds(const std::vector<Avatar>& avatars) {
    QStringList ids;
    for (const Avatar& avatar : avatars) ids.append(avatar.id);
    return ids;
}

// The strip of overlapping pictures of the members without a location.
class FamilyMapPictureStrip : public QWidget {
public:
    // Needs at least one avatar; refreshMembersRow builds no row for an empty list. The width is
    // one step per picture but the last, which shows whole: three pictures take 2 * 18 + 32 = 68
    // pixels.
    FamilyMapPictureStrip(const std::vector<Avatar>& avatars, QWidget* parent) : QWidget(parent) {
        setObjectName(u"tid_family_map_missing_pictures"_s);
        const int shown = std::min<int>(int(avatars.size()), FamilyMapView::kMaxPicturesWithoutLocation);
        setFixedSize((shown - 1) * FamilyMapView::kPictureStep + FamilyMapView::kPictureSize,
                     FamilyMapView::kPictureSize);
        // A later child lies above the earlier ones, so each picture covers the last 14 pixels (32
        // - 18) of the one before it.
        for (int i = 0; i < shown; ++i) {
            auto* picture = new AvatarImageWidgetNew(
                {.avatar = avatars[std::size_t(i)], .size = double(FamilyMapView::kPictureSize), .borderWidth = 1},
                this);
            picture->setFixedSize(FamilyMapView::kPictureSize, FamilyMapView::kPictureSize);
            picture->move(i * FamilyMapView::kPictureStep, 0);
        }
    }
};

}  // namespace

FamilyMapView::FamilyMapView(Dependencies dependencies, FamilyMapViewType type, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), type_(type) {
    setObjectName(type == FamilyMapViewType::FULL ? u"tid_family_map_full"_s : u"tid_family_map_compact"_s);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    QFrame* frame = LocationCardParts::framedBox(u"tid_family_map_area"_s, this);
    mapArea_ = LocationMapArea(frame);
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(1, 1, 1, 1);
    if (type == FamilyMapViewType::COMPACT) {
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(familyMapTitle(this));
        frame->setFixedHeight(kCompactMapHeight);
        column->addWidget(frame);
    } else {
        column->setContentsMargins(16, 8, 16, 16);
        auto* titleRow = new QHBoxLayout;
        auto* title = familyMapTitle(this);
        // The title's own width is ignored and it takes what the close button leaves, so a long
        // translation cannot widen the sheet.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        titleRow->addWidget(title, 1);
        auto* close = new KsIconButton({.glyph = DialogIcons::kClose,
                                        .onPressed =
                                            [this] {
                                                // The popup is looked up when the button is pressed,
                                                // not when the view is built; outside a popup the
                                                // press does nothing.
                                                if (BlurredPopup* layer = BlurredPopup::containing(this))
                                                    layer->finish();
                                            },
                                        .tooltip = DialogTexts::close(),
                                        .iconSize = 24,
                                        .color = KitColors::kText},
                                       this);
        close->setObjectName(u"family_map_full_view_close"_s);
        titleRow->addWidget(close);
        column->addLayout(titleRow);
        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setObjectName(u"tid_family_map_divider"_s);
        column->addWidget(divider);
        frame->setMinimumHeight(320);
        column->addWidget(frame, 1);
        // Made for the full layout only. In the compact one it stays null, which is how
        // refreshMembersRow knows that there is no row to keep.
        membersHost_ = new QVBoxLayout;
        membersHost_->setContentsMargins(0, 0, 0, 0);
        column->addLayout(membersHost_);
    }

    // The builder must exist before the first marker is made: whether it is null decides which
    // marker store the rest of the class writes and reads.
    if (dependencies_.markerRenderer)
        markerBuilder_ = new BitmapMarkerBuilder(*dependencies_.markerRenderer, this, [this](const QString& avatarId) {
            // The member's picture came after the marker was drawn without it.
            webLooks_.erase(avatarId);
            // With the stored look erased, buildWebMarker no longer takes the marker for unchanged
            // and draws it again. The old picture stays in webMarkers_ until the new one replaces
            // it.
            refreshMarkers();
        });

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(kRefreshMs);
    connect(refreshTimer_, &QTimer::timeout, this, &FamilyMapView::refreshMarkers);
    refreshTimer_->start();

    // No member list has come yet, so this first pass shows the spinner.
    refresh();
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // An empty optional is passed over, so the last known members stay on the map instead
            // of being cleared.
            if (avatars) setListOfAvatars(*avatars);
        }));
}

FamilyMapView::~FamilyMapView() {
    // Members are destroyed in reverse order of declaration, so without this the subscriptions
    // would outlive the marker maps that their callbacks write to.
    breadcrumbSubscriptions_.clear();
    subscriptions_.clear();
}

// Takes over a list whose ids or order changed. Going from members a, b to b, c drops all that is
// stored for a, keeps b's marker and breadcrumb, and queries both b and c. A first list is taken
// even when empty, as avatars_ is not set before it.
void FamilyMapView::setListOfAvatars(const std::vector<Avatar>& avatars) {
    // Other changes of the members (a new picture) are not taken over.
    if (avatars_ && familyMapIds(*avatars_) == familyMapIds(avatars)) return;
    // Stored before the queries start, because onBreadcrumb can run inside the loop below and its
    // refresh() reads the new list.
    avatars_ = avatars;
    breadcrumbSubscriptions_.clear();
    const QStringList ids = familyMapIds(avatars);
    // The breadcrumbs of members who stay are kept, so these members still count as answered in
    // refreshMap while their new queries run.
    for (auto it = lastBreadcrumbs_.begin(); it != lastBreadcrumbs_.end();)
        it = ids.contains(it->first) ? std::next(it) : lastBreadcrumbs_.erase(it);
    // Erased in place, because the map view was given this same shared object; a new one would
    // have to be handed over again.
    for (auto it = desktopMarkers_->begin(); it != desktopMarkers_->end();)
        it = ids.contains(it->first) ? std::next(it) : desktopMarkers_->erase(it);
    for (auto it = webMarkers_.begin(); it != webMarkers_.end();)
        it = ids.contains(it->first) ? std::next(it) : webMarkers_.erase(it);
    for (auto it = webLooks_.begin(); it != webLooks_.end();)
        it = ids.contains(it->first) ? std::next(it) : webLooks_.erase(it);
    for (const Avatar& avatar : avatars) {
        std::optional<platform::Subscription> subscription;
        if (dependencies_.lastBreadcrumb) {
            ++queriesStarted_;
            // The avatar is captured by value, since the answer can come long after the caller's
            // list is gone.
            subscription = dependencies_.lastBreadcrumb(
                avatar.id, [this, avatar](const AvatarLocationService::LastBreadcrumb& result) {
                    // A failed query counts as no breadcrumb.
                    onBreadcrumb(avatar, result ? *result : std::nullopt);
                });
        }
        // A member who cannot be queried is recorded as answered with nothing. Otherwise
        // refreshMap would wait for that member and show the spinner for good.
        if (subscription)
            breadcrumbSubscriptions_.push_back(std::move(*subscription));
        else
            onBreadcrumb(avatar, std::nullopt);
    }
    // Needed for an empty list, where the loop calls nothing, and to show that departed members
    // are gone.
    refresh();
}

void FamilyMapView::onBreadcrumb(const Avatar& avatar, const std::optional<AvatarBreadcrumb>& breadcrumb) {
    // An entry holding nothing means "answered, no position"; a missing entry means "not answered
    // yet". refreshMap relies on the difference.
    lastBreadcrumbs_[avatar.id] = breadcrumb;
    // An answer of nothing leaves a marker already shown where it is.
    buildMarkerForAvatar(avatar, breadcrumb);
    // Runs even when no marker changed, since the answer alone may end the spinner.
    refresh();
}

// The result tells the caller whether desktopMarkers_ changed and a refresh is due. The web path
// returns false even when it starts a build, because the marker comes later and its callback
// refreshes by itself.
bool FamilyMapView::buildMarkerForAvatar(const Avatar& avatar, const std::optional<AvatarBreadcrumb>& breadcrumb) {
    if (!breadcrumb || !dependencies_.now) return false;
    // The tile map takes the marker at once; the guard keeps one build per member
    // should a build ever wait.
    if (markersInProgress_.contains(avatar.id)) return false;
    // Judged against the clock at each call, so an unchanged breadcrumb can give another marker on
    // a later timer tick.
    const bool recent = LocationHistoryTrack::isRecent(*breadcrumb, dependencies_.now());
    const QString avatarId = avatar.id;
    DesktopMapMarker marker = AvatarMarkerWidget::desktopMarker(type_, avatar, *breadcrumb, recent, [this, avatarId] {
        if (dependencies_.openHistory) dependencies_.openHistory(this, avatarId, false);
    });
    if (markerBuilder_) {
        buildWebMarker(avatar, marker);
        return false;
    }
    // A marker that would look the same is left as it is: the map keeps its picture.
    const auto shown = desktopMarkers_->find(avatar.id);
    if (shown != desktopMarkers_->end() && shown->second.look == marker.look) return false;
    markersInProgress_.insert(avatar.id);
    (*desktopMarkers_)[avatar.id] = std::move(marker);
    markersInProgress_.remove(avatar.id);
    return true;
}

void FamilyMapView::buildWebMarker(const Avatar& avatar, const DesktopMapMarker& marker) {
    const auto shown = webLooks_.find(avatar.id);
    if (shown != webLooks_.end() && shown->second == marker.look) return;
    // The spec holds copies, including the closure that makes the view, because the marker is a
    // local of buildMarkerForAvatar and may be gone when the picture is drawn.
    BitmapMarkerSpec spec{.id = avatar.id,
                          .position = {marker.latitude, marker.longitude},
                          .view = [child = marker.child] { return child(nullptr); },
                          .size = {marker.width, marker.height},
                          // The picture stands above the position.
                          .anchor = {0.5, 1.0},
                          .images = BitmapMarkerBuilder::avatarPictures(avatar, this),
                          .onTap = marker.onTap,
                          .tooltip = {},
                          .look = marker.look,
                          .accessibleName = marker.accessibleName};
    // One build per member: an answer while one is drawn is dropped; when the build
    // ends the newest answer is drawn if it looks otherwise.
    markerBuilder_->build(avatar.id, {std::move(spec)}, [this, avatarId = avatar.id, look = marker.look](
                                                            GoogleMapMarkers made) {
        const auto drawn = made.find(avatarId);
        // A member who left the family while the marker was drawn is not put back.
        const bool member = avatars_ && std::any_of(avatars_->begin(), avatars_->end(),
                                                    [&](const Avatar& a) { return a.id == avatarId; });
        // When no picture was made, webLooks_ is left alone, so the next refreshMarkers tries this
        // member again.
        if (drawn == made.end() || !member) return;
        webMarkers_.insert_or_assign(avatarId, std::move(drawn->second));
        // This is the look captured when the build began, not that of the newest answer. The check
        // below compares against it and so ends once the two agree.
        webLooks_.insert_or_assign(avatarId, look);
        refresh();
        // An answer that came while it was drawn was dropped: drawn now if it changed.
        const auto answer = lastBreadcrumbs_.find(avatarId);
        // The member test above has shown that avatars_ is set, so it is read here without asking
        // again.
        const auto current = std::find_if(avatars_->begin(), avatars_->end(),
                                          [&](const Avatar& a) { return a.id == avatarId; });
        if (answer != lastBreadcrumbs_.end() && current != avatars_->end())
            buildMarkerForAvatar(*current, answer->second);
    });
}

// Only the store in use is asked; the other one stays empty for the life of the view.
bool FamilyMapView::hasMarker(const QString& avatarId) const {
    return markerBuilder_ ? webMarkers_.contains(avatarId) : desktopMarkers_->contains(avatarId);
}

// Members without an answer are skipped. Desktop changes are gathered into one refresh at the end,
// while each web marker refreshes when its picture is ready.
void FamilyMapView::refreshMarkers() {
    if (!avatars_) return;
    bool changed = false;
    for (const Avatar& avatar : *avatars_) {
        const auto found = lastBreadcrumbs_.find(avatar.id);
        if (found != lastBreadcrumbs_.end() && buildMarkerForAvatar(avatar, found->second)) changed = true;
    }
    if (changed) refresh();
}

// Goes by markers, not by answers: a member whose query is still open, or whose web picture is
// still being drawn, is listed too.
std::vector<Avatar> FamilyMapView::avatarsWithoutLocation() const {
    std::vector<Avatar> missing;
    if (!avatars_) return missing;
    for (const Avatar& avatar : *avatars_)
        if (!hasMarker(avatar.id)) missing.push_back(avatar);
    return missing;
}

void FamilyMapView::refresh() {
    refreshMap();
    refreshMembersRow();
}

void FamilyMapView::refreshMap() {
    LocationMapState state = LocationMapState::map;
    // Before the first list this is false and the spinner shows. With an empty list it stays true,
    // no marker exists and the state becomes noLocation. If two of three members have answered,
    // the spinner shows even though their markers are stored.
    bool everyAnswered = avatars_.has_value();
    if (avatars_)
        for (const Avatar& avatar : *avatars_)
            if (!lastBreadcrumbs_.contains(avatar.id)) everyAnswered = false;
    if (!everyAnswered) {
        state = LocationMapState::spinner;
    } else if (markerBuilder_ && webMarkers_.empty()) {
        // The pictures are still being drawn for members who have a position.
        const bool anyPosition = std::any_of(lastBreadcrumbs_.begin(), lastBreadcrumbs_.end(),
                                             [](const auto& entry) { return entry.second.has_value(); });
        state = anyPosition ? LocationMapState::spinner : LocationMapState::noLocation;
    } else if (!markerBuilder_ && desktopMarkers_->empty()) {
        state = LocationMapState::noLocation;
    }
    // Stays empty in the full layout, so a tap on the map itself opens nothing there.
    std::function<void()> onTap;
    if (type_ == FamilyMapViewType::COMPACT)
        onTap = [this] {
            if (dependencies_.openFullFamilyMap) dependencies_.openFullFamilyMap(this);
        };
    const QString description = loc(u"location_unavailable_map_description"_s);
    if (markerBuilder_) {
        mapArea_.showWeb(
            state, QString(), description,
            [this, onTap](QWidget* parent) {
                // The starting position is a fixed one and is not worked out from the markers.
                auto* map = new GoogleMapView(dependencies_.tiles, {kInitialLatitude, kInitialLongitude}, webMarkers_,
                                              nullptr, onTap, parent);
                map->setObjectName(u"tid_family_map"_s);
                return map;
            },
            webMarkers_);
        return;
    }
    mapArea_.show(
        state, QString(), description,
        [this, onTap](QWidget* parent) {
            auto* map = new DesktopGoogleMapView(dependencies_.tiles, {kInitialLatitude, kInitialLongitude},
                                                 desktopMarkers_, nullptr, onTap, parent);
            map->setObjectName(u"tid_family_map"_s);
            return map;
        },
        desktopMarkers_);
}

void FamilyMapView::refreshMembersRow() {
    if (!membersHost_) return;
    const std::vector<Avatar> missing = avatarsWithoutLocation();
    const QString shown = familyMapIds(missing).join(u',');
    // The row is rebuilt only when the joined ids differ, so a timer tick that changes nothing
    // leaves its widgets alone.
    if (membersRow_ && shown == membersShown_) return;
    membersShown_ = shown;
    // Deleting the widget also takes it out of the layout and clears the QPointer, so an empty
    // list leaves no stale row behind. Deleting null is harmless on the first pass.
    delete membersRow_.data();
    if (missing.empty()) return;
    membersRow_ = buildMembersRow(this);
    membersHost_->addWidget(membersRow_);
}

QWidget* FamilyMapView::buildMembersRow(QWidget* parent) {
    const std::vector<Avatar> missing = avatarsWithoutLocation();
    auto* row = new QWidget(parent);
    row->setObjectName(u"tid_family_map_missing"_s);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(8);
    line->addWidget(new FamilyMapPictureStrip(missing, row));
    // The number counts all the missing members, though the strip stops at
    // kMaxPicturesWithoutLocation: 25 missing give 20 pictures and the number 25.
    auto* count = new QLabel(
        loc(u"select_mode_users"_s, u"page_user_dialog"_s).replace(u"{}"_s, QString::number(missing.size())), row);
    count->setObjectName(u"tid_family_map_missing_count"_s);
    count->setFont(KitFonts::bold(13));
    line->addWidget(count);
    auto* label = new QLabel(loc(u"location_unavailable_map_label"_s), row);
    label->setObjectName(u"tid_family_map_missing_label"_s);
    // Takes only the width left over by the strip and the count, so a long text is cut rather than
    // widening the sheet.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setFont(KitFonts::regular(13));
    QPalette quiet = label->palette();
    quiet.setColor(QPalette::WindowText, KitColors::kTextSecondary);
    label->setPalette(quiet);
    line->addWidget(label, 1);
    return row;
}
