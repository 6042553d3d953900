/*
 * Lays out a parent's home: a family panel with a scrolling list of member cards, and a
 * fixed-width side column of warnings, approvals and an optional map. Both panels are built before
 * the subscriptions start, because a rebuild of the list uses the layouts and the name label they
 * create. A new avatar list comes in through setListOfAvatars(), while a session change goes
 * straight to updateSortOfAvatars(); both end in the same filter, sort and comparison, and the
 * cards are remade only when the ids or their order differ. The account is read while building and
 * not followed afterwards.
 */
#include "app/ui/mobile_main/dashboard_screen/mobile_parent_home.h"

#include "app/utils/loc_key.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"mobile_dashboard"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr int kParentHomeRadius = 24;
constexpr int kParentHomeGap = 16;

// A white panel with rounded corners and a light grey border.
class ParentHomePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half pixel inset puts the one pixel border on whole pixels and keeps its outer half
        // from being clipped at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kParentHomeRadius, kParentHomeRadius);
        painter.fillPath(path, KitColors::kSurface);
        painter.setPen(KitColors::kBorder);
        painter.drawPath(path);
    }
};

// A member's card as one button (click, Enter, Space) that opens the member's page.
class ParentHomeMemberTap : public QAbstractButton {
public:
    ParentHomeMemberTap(QWidget* card, const QString& name, QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint on enter and leave, which the underMouse() test in paintEvent() relies
        // on.
        setAttribute(Qt::WA_Hover);
        setAccessibleName(name);
        setText(name);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(4, 4, 4, 4);
        if (card) {
            card->setParent(this);
            // Lets presses on the card reach this button; otherwise the card or its children could
            // take them and the member's page would not open.
            card->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(card);
        }
    }

    // The hint is the card's plus the margins of 4: a card of 300 by 80 asks for 308 by 88.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!underMouse() && !hasFocus()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The focus outline is 2 wide and centred on the path, so an inset of 1 keeps all of it
        // inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kParentHomeRadius, kParentHomeRadius);
        if (underMouse()) painter.fillPath(path, KitColors::withAlpha(KitColors::kFilterBlue, 0.06));
        if (hasFocus()) {
            painter.setPen(QPen(KitColors::kFilterBlue, 2));
            painter.drawPath(path);
        }
    }
    // Enter and Return click at once on the press; other keys, Space among them, are left to the
    // base class.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

}  // namespace

MobileParentHome::MobileParentHome(Dependencies dependencies, std::optional<QString> loggedAvatarId, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), loggedAvatarId_(std::move(loggedAvatarId)) {
    setObjectName(u"tid_mobile_parent_home"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kParentHomeGap);
    // Only the family panel stretches, so it takes the width that the fixed side column leaves.
    row->addWidget(buildFamilyPanel(), 1);
    row->addWidget(buildSideColumn());

    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // A null list is ignored, which leaves the members already shown in place.
            if (avatars) setListOfAvatars(*avatars);
        }));
    // This signal brings no data, so the last stored list is sorted again.
    if (dependencies_.lastSessionsChanged)
        subscriptions_.add(dependencies_.lastSessionsChanged([this] { updateSortOfAvatars(); }));
}

MobileParentHome::~MobileParentHome() { subscriptions_.clear(); }

QWidget* MobileParentHome::buildFamilyPanel() {
    auto* panel = new ParentHomePanel(this);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(kParentHomeGap);

    headerRow_ = new QHBoxLayout;
    headerRow_->setSpacing(12);
    const std::optional<Account> account = dependencies_.account ? dependencies_.account() : std::nullopt;
    familyName_ = new QLabel(account ? account->name : QString(), panel);
    familyName_->setObjectName(u"tid_family_name_dashboard"_s);
    familyName_->setFont(KitFonts::bold(20));
    headerRow_->addWidget(familyName_);
    headerRow_->addStretch(1);
    column->addLayout(headerRow_);

    auto* scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    memberHost_ = new QWidget(scroll);
    memberHost_->setObjectName(u"tid_parent_home_members"_s);
    memberList_ = new QVBoxLayout(memberHost_);
    memberList_->setContentsMargins(0, 0, 0, 0);
    memberList_->setSpacing(kParentHomeGap);
    // The stretch stays the last item for good: it holds the cards at the top, and rebuilding
    // inserts before it and never removes it.
    memberList_->addStretch(1);
    scroll->setWidget(memberHost_);
    column->addWidget(scroll, 1);
    return panel;
}

QWidget* MobileParentHome::buildSideColumn() {
    auto* side = new ParentHomePanel(this);
    side->setObjectName(u"tid_parent_home_side_column"_s);
    side->setFixedWidth(kSideColumnWidth);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, kParentHomeGap);
    column->setSpacing(0);

    auto* scroll = new QScrollArea(side);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* cards = new QWidget(scroll);
    cards->setObjectName(u"tid_parent_home_side_cards"_s);
    auto* stack = new QVBoxLayout(cards);
    stack->setContentsMargins(24, 24, 24, 0);
    stack->setSpacing(8);
    // A factory may return null, and that piece is then left out.
    const auto addPiece = [&](QWidget* piece) {
        if (piece) stack->addWidget(piece);
    };
    if (dependencies_.makeLearningCards) addPiece(dependencies_.makeLearningCards(cards));
    using Kind = DeviceWarningCard::Kind;
    // All three cards share one warnings source and differ only in the kind they are given.
    for (Kind kind : {Kind::Unhealthy, Kind::Offline, Kind::Timezone})
        addPiece(new DeviceWarningCard(kind, dependencies_.deviceWarnings, cards));
    addPiece(new ParentPinWarning(dependencies_.pinWarning, cards));
    if (dependencies_.makeActivitiesForApproval) addPiece(dependencies_.makeActivitiesForApproval(cards));
    if (dependencies_.makeGoalsForApproval) addPiece(dependencies_.makeGoalsForApproval(cards));
    stack->addStretch(1);
    scroll->setWidget(cards);
    column->addWidget(scroll, 1);

    const std::optional<Account> account = dependencies_.account ? dependencies_.account() : std::nullopt;
    // The map sits below the scroll area, so it stays in view while the cards scroll. It needs a
    // known account with location tracking enabled and a factory that returns a widget.
    if (account && account->isFeautureEnabled(AccountFeatures::LOCATION_TRACKING) && dependencies_.makeFamilyMap)
        if (QWidget* map = dependencies_.makeFamilyMap(side)) column->addWidget(map);
    return side;
}

void MobileParentHome::setListOfAvatars(const std::vector<Avatar>& avatars) {
    lastAvatars_ = avatars;
    // Tells a family with an empty list from one whose list has not arrived; only the latter holds
    // back the count badge.
    haveAvatars_ = true;
    updateSortOfAvatars();
}

void MobileParentHome::updateSortOfAvatars() {
    // Until the first avatar list, the header shows the family name alone.
    if (!haveAvatars_) return;
    std::vector<Avatar> kept;
    kept.reserve(lastAvatars_.size());
    // The signed-in member is left out of the list; without a signed-in id everyone is kept.
    for (const Avatar& avatar : lastAvatars_)
        if (!loggedAvatarId_ || avatar.id != *loggedAvatarId_) kept.push_back(avatar);
    if (dependencies_.sortByLastSession) kept = dependencies_.sortByLastSession(kept);
    QStringList ids;
    ids.reserve(qsizetype(kept.size()));
    for (const Avatar& avatar : kept) ids.append(avatar.id);
    // With a, b on screen, a sort that gives a, b again stops here, while b, a rebuilds. The first
    // list gets past even when empty, since shownIds_ holds nothing yet.
    if (shownIds_ && *shownIds_ == ids) return;
    shownIds_ = std::move(ids);
    std::vector<std::pair<QString, QString>> names;
    for (const Avatar& avatar : kept) names.emplace_back(avatar.id, avatar.name);
    // The cards follow their own data; only who is listed, and in which order, is ours.
    while (memberList_->count() > 1) {
        // takeAt() hands over the item but does not delete its widget, so both are deleted here;
        // the card goes with the button that is its parent.
        QLayoutItem* item = memberList_->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (const auto& [id, name] : names) {
        // Made without a parent, because the button adopts the card in its constructor.
        QWidget* card = dependencies_.makeMemberCard ? dependencies_.makeMemberCard(id, nullptr) : nullptr;
        auto* tap = new ParentHomeMemberTap(card, name, memberHost_);
        tap->setObjectName(u"tid_parent_home_member_"_s + id);
        // The click handler outlives names, which id refers into, so it captures a copy of its
        // own.
        const QString avatarId = id;
        connect(tap, &QAbstractButton::clicked, this, [this, avatarId] {
            if (dependencies_.navigateToAvatarDetails) dependencies_.navigateToAvatarDetails(avatarId);
        });
        // Inserting just before the stretch keeps the sorted order: the first button lands at 0,
        // the next at 1.
        memberList_->insertWidget(memberList_->count() - 1, tap);
    }
    delete countBadge_;
    // Counts the listed members only, so a family of four with one of them signed in shows 3.
    countBadge_ = new StatusBadge({.text = loc(u"select_mode_users"_s, u"page_user_dialog"_s)
                                               .replace(u"{}"_s, QString::number(shownIds_->size())),
                                   .color = KitColors::kFilterBlue,
                                   .testId = u"tid_parent_home_count"_s},
                                  familyName_->parentWidget());
    // Index 1 lies between the family name and the header's stretch; the old badge was deleted
    // above, so the row holds a single one.
    headerRow_->insertWidget(1, countBadge_);
    // Goes up only on a real rebuild, as the early returns above skip it.
    ++listBuilds_;
}
