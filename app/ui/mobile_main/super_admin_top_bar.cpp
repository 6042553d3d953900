/*
 * Draws a one-line strip from two live values, the signed-in user and the family's account. Each
 * subscription stores its value and calls rebuild, which throws the whole content away and makes
 * it again, so no label is ever updated in place. The add methods append to the layout of content_
 * in the order they are called, which is the order on screen. The restore button leads to a
 * dialog, then to the write, then to a toast; the strip itself changes only through the
 * subscriptions.
 */
#include "app/ui/mobile_main/super_admin_top_bar.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/material_icons.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/wrappers/ink_well_t.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_accounts"_s;
// Keys are looked up on the accounts page unless the caller names another.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr int kStaffTextSize = 13;
const QString kStaffDash = u"—"_s;

constexpr char16_t kStaffPeople = 0xe7fb;    // people
constexpr char16_t kStaffBuilding = 0xe0af;  // business
constexpr char16_t kStaffGlobe = 0xe80b;     // public
constexpr char16_t kStaffClock = 0xe192;     // access_time
constexpr char16_t kStaffUser = 0xf02e;      // manage_accounts
constexpr char16_t kStaffLogOut = 0xe879;    // exit_to_app
constexpr char16_t kStaffRestore = 0xe8b3;   // restore

// QLabel paints its text in the palette's WindowText colour, so the alpha fades the text alone and
// leaves the strip's fill as it is.
QLabel* staffText(const QString& text, QWidget* parent, int size = kStaffTextSize, qreal alpha = 1.0) {
    auto* label = new QLabel(text, parent);
    label->setFont(KitFonts::regular(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KitColors::withAlpha(KitColors::kOnColour, alpha));
    label->setPalette(palette);
    return label;
}

// The glyph is ordinary label text that shows as an icon only in the icon font, so the font has to
// be set with it.
QLabel* staffIcon(char16_t glyph, QWidget* parent) {
    auto* label = new QLabel(MaterialIcons::glyph(glyph), parent);
    label->setFont(MaterialIcons::font(16));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KitColors::kOnColour);
    label->setPalette(palette);
    return label;
}

// An icon and a text side by side, as one piece of the strip.
QWidget* staffPiece(char16_t glyph, const QString& text, QWidget* parent) {
    auto* piece = new QWidget(parent);
    auto* row = new QHBoxLayout(piece);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    row->addWidget(staffIcon(glyph, piece));
    row->addWidget(staffText(text, piece));
    piece->setAccessibleName(text);
    return piece;
}

// The test id comes from the text in lower case with underscores: "SOFT DELETED" gives
// "tid_super_admin_badge_soft_deleted". Changing a badge's text therefore changes its id too.
StatusBadge* staffBadge(const QString& text, const QColor& fill, const QString& tooltip, QWidget* parent) {
    auto* badge = new StatusBadge({.text = text,
                                   .color = KitColors::kOnColour,
                                   .backgroundColor = fill,
                                   .cornerRadius = 4,
                                   .padding = QMargins(6, 1, 6, 1),
                                   .testId = u"tid_super_admin_badge_"_s + text.toLower().replace(u' ', u'_')},
                                  parent);
    if (!tooltip.isEmpty()) badge->setToolTip(tooltip);
    return badge;
}

}  // namespace

SuperAdminTopBar::SuperAdminTopBar(Dependencies dependencies, Form form, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), form_(form) {
    setObjectName(form_ == Form::family ? u"tid_super_admin_top_bar"_s : u"tid_super_admin_top_bar_dashboard"_s);
    setFixedHeight(kHeight);
    // A plain child widget does not paint its palette's Window colour by itself; without this the
    // amber would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, KitColors::kStaffAmber);
    setPalette(palette);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 0, 12, 0);
    // Drawn once before any value is there: the family form then says that no account is selected,
    // and the user section is left out. A source that delivers at once simply causes another
    // rebuild.
    rebuild();
    if (dependencies_.loggedUser)
        subscriptions_.add(dependencies_.loggedUser([this](const std::optional<User>& user) {
            user_ = user;
            rebuild();
        }));
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            account_ = account;
            rebuild();
        }));
}

// Ends the subscriptions first, since their callbacks write user_ and account_ and rebuild the
// content.
SuperAdminTopBar::~SuperAdminTopBar() { subscriptions_.clear(); }

QString SuperAdminTopBar::zoneCity(const QString& zoneName) {
    // A name without a slash gives index -1, so mid starts at 0 and keeps it whole: "UTC" stays
    // "UTC". With several slashes only the last part counts: "America/Argentina/Buenos_Aires"
    // gives "Buenos Aires".
    QString city = zoneName.mid(zoneName.lastIndexOf(u'/') + 1);
    return city.replace(u'_', u' ');
}

// Without a creation time both values stay dashes; without daysAgo only the duration does. A past
// day counts as negative, so the sign is dropped: -40 reads "40 days".
QString SuperAdminTopBar::accountTooltip(const Account& account) const {
    QString created = kStaffDash;
    QString duration = kStaffDash;
    if (account.createdAt) {
        const QDateTime at = TimestampExtensions::toDateTime(*account.createdAt);
        created = TZDateTimeExtensions::toFriendlyDate(at);
        if (dependencies_.daysAgo) duration = QString::number(std::llabs(dependencies_.daysAgo(at)));
    }
    return u"ID: "_s + account.accountId + u" • Created: "_s + created + u" • Duration: "_s + duration + u" days"_s;
}

void SuperAdminTopBar::rebuild() {
    // The strip is a handful of labels: drawn anew from the two values on each change.
    // The old one may hold the control whose press led here: it goes after this turn.
    if (content_) {
        row_->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
    }
    // Set before the add methods run, because they take both their parent and their layout from
    // content_.
    content_ = new QWidget(this);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row_->addWidget(content_);
    if (form_ == Form::family) {
        addFamilyItem();
        addDivider();
        addAccountSection();
    } else {
        auto* title = staffText(locText(u"page_super_admin"_s, u"super_admin_dashboard"_s), content_);
        title->setObjectName(u"tid_super_admin_dashboard_title"_s);
        title->setFont(KitFonts::bold(kStaffTextSize));
        row->addWidget(title);
    }
    // Takes the spare width, which pushes the user section to the right end.
    row->addStretch(1);
    if (user_) {
        addDivider();
        addUserSection();
    }
    content_->show();
}

void SuperAdminTopBar::addDivider() {
    auto* divider = new QWidget(content_);
    divider->setFixedSize(1, 16);
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kOnColour, 0.6));
    divider->setPalette(palette);
    content_->layout()->addWidget(divider);
    // The cast holds because rebuild gives each content_ a QHBoxLayout; the other add methods rely
    // on the same.
    static_cast<QHBoxLayout*>(content_->layout())->setAlignment(divider, Qt::AlignVCenter);
}

void SuperAdminTopBar::addFamilyItem() {
    // Made without a parent, as it is handed to the ink well as its child and not placed in the
    // strip directly.
    QWidget* piece = staffPiece(kStaffPeople, locText(u"app_constants"_s, u"family_list"_s), nullptr);
    auto* item = new InkWellT({.testId = u"tid_super_admin_accounts_list"_s,
                               .child = piece,
                               .onTap = dependencies_.openFamilyList,
                               .borderRadius = 4},
                              content_);
    item->setToolTip(u"Go to family list"_s);
    item->setAccessibleName(piece->accessibleName());
    content_->layout()->addWidget(item);
}

// Lays out the family's name, country, zone and state badges from left to right. Country and zone
// come with their own leading dot, so a missing or empty one leaves no stray separator.
void SuperAdminTopBar::addAccountSection() {
    auto* row = static_cast<QHBoxLayout*>(content_->layout());
    if (!account_) {
        auto* none = staffText(u"No account selected"_s, content_, 11, 0.7);
        none->setObjectName(u"tid_super_admin_no_account"_s);
        row->addWidget(none);
        return;
    }
    // A copy, from which the handlers below take what they need, so they do not depend on
    // account_, which a later delivery may replace or empty.
    const Account account = *account_;
    QWidget* namePiece = staffPiece(kStaffBuilding, account.name, nullptr);
    // A tap on the name puts the account id, not the name, on the clipboard.
    auto* name = new InkWellT({.testId = u"tid_super_admin_account_name"_s,
                               .child = namePiece,
                               .onTap = [id = account.accountId] { QGuiApplication::clipboard()->setText(id); },
                               .borderRadius = 4},
                              content_);
    name->setToolTip(accountTooltip(account));
    name->setAccessibleName(account.name);
    row->addWidget(name);
    if (account.country && !account.country->isEmpty()) {
        row->addWidget(staffText(u"·"_s, content_));
        QWidget* country = staffPiece(kStaffGlobe, *account.country, content_);
        country->setObjectName(u"tid_super_admin_country"_s);
        row->addWidget(country);
    }
    if (account.timezone && !account.timezone->isEmpty()) {
        row->addWidget(staffText(u"·"_s, content_));
        QWidget* zone = staffPiece(kStaffClock, zoneCity(*account.timezone), content_);
        zone->setObjectName(u"tid_super_admin_timezone"_s);
        // Without the function, or when it cannot tell the time of this zone, the tool tip says
        // N/A.
        const auto local = dependencies_.localTimeIn ? dependencies_.localTimeIn(*account.timezone) : std::nullopt;
        zone->setToolTip(u"Timezone: "_s + *account.timezone + u"\nCurrent time: "_s + local.value_or(u"N/A"_s));
        row->addWidget(zone);
    }
    // Independent of the two states below, so it can stand beside either of them.
    if (account.autoGenerated) row->addWidget(staffBadge(u"ONBOARDING"_s, KitColors::kBlueGrey, {}, content_));
    // Keeps the sign: negative for a past day, positive for a coming one. Without daysAgo it gives
    // 0, which reads as today.
    const auto daysFromToday = [this](const platform::Timestamp& moment) {
        return dependencies_.daysAgo ? dependencies_.daysAgo(TimestampExtensions::toDateTime(moment)) : 0;
    };
    // Deletion takes precedence: an account that is both soft deleted and suspended shows only the
    // deleted badge and gets no restore button.
    if (account.softDeletedAt) {
        addDivider();
        const qint64 days = std::llabs(daysFromToday(*account.softDeletedAt));
        row->addWidget(staffBadge(u"SOFT DELETED"_s, KitColors::kSoftDeletedRed,
                                  StringExtensions::inject(loc(u"soft_deleted_days"_s), days), content_));
    } else if (account.suspendedAt) {
        addDivider();
        // The sign picks the text before it is dropped from the number. 3 uses "will_pause_days"
        // with 3, -3 uses "paused_days" with 3, and 0 counts as paused already. The badge itself
        // reads the same in each case.
        const qint64 days = daysFromToday(*account.suspendedAt);
        const QString tooltip = days > 0 ? loc(u"will_pause_days"_s) : loc(u"paused_days"_s);
        row->addWidget(staffBadge(u"SUSPENDED"_s, KitColors::kSuspendedRed,
                                  StringExtensions::inject(tooltip, std::llabs(days)), content_));
        // The handler holds its own account, so the dialog asks about the family this button was
        // drawn for even if another has been delivered since.
        auto* restore = new KsIconButton({.glyph = kStaffRestore,
                                          .onPressed = [this, account] { showConfirmRestoreDialog(account); },
                                          .tooltip = StringExtensions::inject(loc(u"resume"_s), account.name),
                                          .iconSize = 16,
                                          .color = KitColors::kOnColour,
                                          .padding = 4},
                                         content_);
        restore->setObjectName(u"tid_super_admin_resume_account_"_s + account.name);
        row->addWidget(restore);
    }
}

// Needs user_ to be set, which rebuild checks before the call.
void SuperAdminTopBar::addUserSection() {
    auto* row = static_cast<QHBoxLayout*>(content_->layout());
    const User user = *user_;
    row->addWidget(staffIcon(kStaffUser, content_));
    auto* name = staffText(user.name, content_);
    name->setObjectName(u"tid_super_admin_user_name"_s);
    row->addWidget(name);
    // The address is smaller and fainter than the name, and left out when absent or empty.
    if (user.email && !user.email->isEmpty()) {
        auto* email = staffText(*user.email, content_, 11, 0.8);
        email->setObjectName(u"tid_super_admin_user_email"_s);
        row->addWidget(email);
    }
    auto* logOut = new KsIconButton({.glyph = kStaffLogOut,
                                     .onPressed = dependencies_.signOut,
                                     .tooltip = locText(u"app_constants"_s, u"logout"_s),
                                     .iconSize = 16,
                                     .color = KitColors::kOnColour,
                                     .padding = 4},
                                    content_);
    logOut->setObjectName(u"tid_super_admin_logout"_s);
    row->addWidget(logOut);
}

void SuperAdminTopBar::showConfirmRestoreDialog(const Account& account) {
    auto* dialog = new MobileConfirmDialog(
        {.title = loc(u"resume_title"_s),
         .message = StringExtensions::inject(loc(u"resume_description"_s), account.name),
         .submitButton = MobileConfirmDialog::ButtonDescription{u"Resume"_s, ButtonStyles::GREEN(), std::nullopt}});
    // The callbacks may run after this method has returned, when the reference could be gone, so
    // they hold copies of the id and name.
    const QString id = account.accountId;
    const QString name = account.name;
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, {}), [this, id, name](bool confirmed) {
        // A declined dialog ends the flow without a toast, and so does a missing restoreAccess.
        if (!confirmed || !dependencies_.restoreAccess) return;
        // Told only once the write is done, so a refused one is never reported as done.
        guarded(this, dependencies_.restoreAccess(id), [this, name](bool restored) {
            // The result is only told here. account_ is not touched, so the suspended badge stays
            // until the account source delivers the changed record.
            if (!dependencies_.showToast) return;
            if (restored)
                dependencies_.showToast(u"The access for "_s + name + u" has been restored."_s, ToastType::SUCCESS);
            else
                dependencies_.showToast(StringExtensions::inject(loc(u"resume_failed"_s), name), ToastType::ERROR);
        });
    });
}
