/*
 * Shows and edits one account from four live sources: the staff flag, the avatars, the users and
 * the account itself. The first account builds the cards, later ones update what is already there
 * through refreshers_ and switches_, and a change of the staff flag builds everything again
 * because staff see extra parts. The managers list has its own path and is redone from avatars and
 * users. An edit is compared with the stored account, written as a single key and shown through
 * the account that comes back; a feature switch and the deletion also wait for the result and
 * report it in a toast.
 */
#include "app/ui/mobile_account_settings/account_settings_screen_mobile_web.h"

#include "app/extensions/string_extensions.h"
#include "app/model/friendly_token_gems.h"
#include "app/utils/lang_enum.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/guarded.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Staff-only parts are drawn on translucent amber.
const QColor kAccountSettingsStaffFill = KitColors::withAlpha(KitColors::kStaffAmber, 0.2);
// Shown for a missing email or referral link. The copy handler compares with it, so the dash
// itself does not land on the clipboard.
const QString kAccountSettingsDash = u"\u2014"_s;

QString accountSettingsText(const QString& page, const QString& key) { return locText(page, key); }
// Page page_settings and key features give "page_settings::features".
QString accountSettingsId(const QString& page, const QString& key) { return page + u"::"_s + key; }

// The fill colour shows because autoFillBackground is on; a plain QWidget would leave it
// unpainted.
QWidget* accountSettingsCard(QWidget* parent, const QString& id, bool staff = false) {
    auto* card = new QWidget(parent);
    card->setObjectName(id);
    card->setAutoFillBackground(true);
    QPalette palette = card->palette();
    palette.setColor(QPalette::Window, staff ? kAccountSettingsStaffFill : KitColors::kSurface);
    card->setPalette(palette);
    return card;
}

// The size is scaled from the label's own font, so 10 points become 12.5 and another application
// font keeps the proportion.
QLabel* accountSettingsTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setBold(true);
    title->setFont(font);
    return title;
}

// The box takes its id from the child, so the child must be named first: tid_account_created gets
// a box called tid_account_created_staff. The child is moved out of its former parent into the
// box.
QWidget* accountSettingsStaffBox(QWidget* child, QWidget* parent) {
    auto* box = accountSettingsCard(parent, child->objectName() + u"_staff"_s, true);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(6, 6, 6, 6);
    child->setParent(box);
    layout->addWidget(child);
    return box;
}

// A whole number from `lowest` to `highest`, with the messages of app_constants.
InputField::Validator accountSettingsNumberCheck(QString required, QString tooFew, QString tooMany, qint64 lowest,
                                                 qint64 highest) {
    // Everything is captured by value, as the field calls this after the function has returned.
    // With 1 to 1000, blank text gives the required message, "0" the too few one, "1001" the too
    // many one, and "1000" passes. Text that is no number, or does not fit 64 bits, also gets the
    // too few message.
    return [=](const std::optional<QString>& value) -> std::optional<QString> {
        const QString text = value.value_or(QString()).trimmed();
        if (text.isEmpty()) return accountSettingsText(u"app_constants"_s, required);
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (!ok || number < lowest) return accountSettingsText(u"app_constants"_s, tooFew);
        if (number > highest) return accountSettingsText(u"app_constants"_s, tooMany);
        return std::nullopt;
    };
}

// A row of the managers card: the whole row opens the member.
class AccountSettingsManagerRow : public QWidget {
public:
    AccountSettingsManagerRow(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        // Lets the row take focus by Tab or click; without focus keyPressEvent would get no keys.
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on release inside the row, so a press can be called off by dragging away before
        // letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Both Enter keys and Space open the row, as they would a button. They stop here, while
        // other keys go to the base class, which leaves them to the parent, so the page can still
        // be scrolled by keyboard.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            onTap_) {
            onTap_();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onTap_;
};

// Pairs each feature with the key it has in featuresEnabled; the enum value supplies the title.
// Changing a key would cut its switch off from what was stored under the old one. The order is
// that of the rows in the card.
const std::vector<std::pair<AccountFeatures, QString>>& accountSettingsFeatures() {
    // Built at the first call and kept, so the returned reference stays valid for callers.
    static const std::vector<std::pair<AccountFeatures, QString>> features = {
        {AccountFeatures::POCKET_MONEY, u"pm"_s},
        {AccountFeatures::QUIZEES, u"quizzes"_s},
        {AccountFeatures::DISABLE_FREE_USE_IN_FRONT, u"disable_free_use_in_front"_s},
        {AccountFeatures::MODE_DISALLOWED_MULTIPLIER, u"mode_disallowed_multiplier"_s},
        {AccountFeatures::ANDROID_RESTRICT_WIFI_KIDS, u"android_restrict_wifi_kids"_s},
        {AccountFeatures::LOCATION_TRACKING, u"location_tracking"_s},
        {AccountFeatures::WEB_BLOCKING, u"web_blocking"_s},
    };
    return features;
}

}  // namespace

// The account is subscribed to last. What comes in before it is just remembered: build stops
// without an account, and rebuildManagers stops while managersList_ is null.
AccountSettingsScreenMobileWeb::AccountSettingsScreenMobileWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_account_settings_screen_mobile_web"_s);
    setAccessibleName(accountSettingsText(u"drawer_mobile"_s, u"menu_account_settings"_s));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 16);
    // Until the account is in, only the spinner.
    QLabel* spinner = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, this);
    spinner->setObjectName(u"tid_account_settings_spinner"_s);
    spinner->setFixedSize(50, 50);
    spinner_ = spinner;
    column_->addWidget(spinner, 0, Qt::AlignCenter);

    if (dependencies_.isSuperAdmin)
        subscriptions_.add(dependencies_.isSuperAdmin([this](const std::optional<bool>& staff) {
            // No answer counts as not staff. An unchanged flag is skipped, since a rebuild
            // replaces the fields and would drop what the user is typing.
            if (staff.value_or(false) == staff_) return;
            staff_ = staff.value_or(false);
            build();
        }));
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // An absent list is taken as an empty one, so the card shows no rows instead of
            // outdated ones.
            avatars_ = avatars.value_or(std::vector<Avatar>{});
            rebuildManagers();
        }));
    if (dependencies_.users)
        subscriptions_.add(dependencies_.users([this](const std::optional<std::vector<User>>& users) {
            users_ = users.value_or(std::vector<User>{});
            rebuildManagers();
        }));
    if (dependencies_.account)
        subscriptions_.add(
            dependencies_.account([this](const std::optional<Account>& account) { onAccount(account); }));
}

// The callbacks capture the page by raw pointer, so they are ended before its members are
// destroyed.
AccountSettingsScreenMobileWeb::~AccountSettingsScreenMobileWeb() { subscriptions_.clear(); }

// Keeps the admin avatars and looks up each one's email among the users by userId. An admin
// without a linked user or an email stays in the list with no email and is shown with a dash.
std::vector<AccountSettingsScreenMobileWeb::Manager> AccountSettingsScreenMobileWeb::managers(
    const std::vector<Avatar>& avatars, const std::vector<User>& users) {
    std::vector<Manager> found;
    for (const Avatar& avatar : avatars) {
        if (!avatar.isAdmin()) continue;
        Manager manager{avatar, std::nullopt};
        // An avatar with an empty userId is not matched, even if a user's id were empty too. A
        // matching user without an email is passed over and the search goes on.
        for (const User& user : users)
            if (!avatar.userId.isEmpty() && user.id == avatar.userId && user.email && !user.email->isEmpty()) {
                manager.email = user.email;
                break;
            }
        found.push_back(std::move(manager));
    }
    // Managers with an email come first, sorted by it; the rest keep the avatar order, since the
    // comparison calls two of them equal and the sort is stable. Emails "b", none, "a" end as "a",
    // "b", none. Comparing presence first also keeps the last line from reading an email that is
    // not there.
    std::stable_sort(found.begin(), found.end(), [](const Manager& a, const Manager& b) {
        if (a.email.has_value() != b.email.has_value()) return a.email.has_value();
        return a.email && *a.email < *b.email;
    });
    return found;
}

// Keeps the site's scheme and host and replaces the path, query and fragment, so that just the
// root with r set to the code is left. An empty result means there is no link to show; the
// refresher in accountCard turns it into the dash.
QString AccountSettingsScreenMobileWeb::referralLink(const QString& websiteUrl, const std::optional<QString>& code) {
    if (websiteUrl.isEmpty() || !code || code->isEmpty()) return {};
    QUrl url(websiteUrl);
    // A bare host name parses as a valid URL without a scheme, so validity alone is not enough;
    // such a value gives no link.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) return {};
    url.setPath(u"/"_s);
    QUrlQuery query;
    query.addQueryItem(u"r"_s, *code);
    url.setQuery(query);
    url.setFragment({});
    // Full encoding keeps the link in one piece when it is pasted: a space in the code becomes
    // %20.
    return url.toString(QUrl::FullyEncoded);
}

void AccountSettingsScreenMobileWeb::onAccount(const std::optional<Account>& account) {
    // True when presence changes in either direction: the first account builds the page, and an
    // account that goes away takes it back to the spinner. Two accounts in a row, or none twice,
    // lead to refresh instead.
    const bool first = account.has_value() != account_.has_value();
    account_ = account;
    if (first)
        build();
    else
        refresh();
}

// Takes the content down and builds it again from account_ and staff_. The card methods read
// account_ without a check, so they may be called only after the test for it here.
void AccountSettingsScreenMobileWeb::build() {
    if (content_) delete content_.data();
    // Both lists belong to the content just deleted and are filled again by the new cards. Left
    // alone, they would grow by a set of dead entries with each rebuild.
    switches_.clear();
    refreshers_.clear();
    if (spinner_) spinner_->setVisible(!account_);
    if (!account_) return;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"tid_account_settings_scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent, since setWidget below hands the panel to the scroll area, which then
    // owns it. Deleting content_ therefore deletes all the cards.
    auto* panel = accountSettingsCard(nullptr, u"tid_account_settings_panel"_s);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(accountCard(panel));
    layout->addWidget(managersCard(panel));
    layout->addWidget(exchangeCard(panel));
    if (staff_) layout->addWidget(featuresCard(panel));
    // One key serves both as the text key and as the second half of the button's id.
    const QString deleteKey = u"tid_delete_account"_s;
    auto* remove = new ProgressButton({.testId = accountSettingsId(u"page_settings"_s, deleteKey),
                                       .onPressed = [this] { askToDelete(); },
                                       .style = ButtonStyles::SYSTEM_ERROR(),
                                       .text = accountSettingsText(u"page_settings"_s, deleteKey),
                                       .width = 280},
                                      panel);
    layout->addWidget(remove, 0, Qt::AlignLeft);
    layout->addStretch(1);
    scroll->setWidget(panel);
    content_ = scroll;
    column_->addWidget(scroll, 1);
    // The cards leave the referral link, the lines under the number fields and the managers list
    // empty; these two calls fill them from the current data.
    refresh();
    rebuildManagers();
}

// Creates the fields with the current values. Parts that change later leave a refresher behind,
// except the name, which refresh updates through name_.
QWidget* AccountSettingsScreenMobileWeb::accountCard(QWidget* parent) {
    auto* card = new QWidget(parent);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);

    name_ = new InputField({.id = accountSettingsId(u"page_account_settings"_s, u"family_name"_s),
                            .label = accountSettingsText(u"page_account_settings"_s, u"family_name"_s),
                            .initialValue = account_->name,
                            // The field also tells cursor moves: only a new name is written.
                            .onChanged =
                                [this](const QString& text) {
                                    // Trimmed for both the test and the write: with "Oak" stored,
                                    // typing "Oak " writes nothing, while "Oak 2" is written.
                                    if (account_ && text.trimmed() != account_->name)
                                        write(u"name"_s, platform::Value(text.trimmed()));
                                },
                            .onChangedOnlyWhenValid = true,
                            .validator = [](const std::optional<QString>& value) -> std::optional<QString> {
                                // Blanks alone count as empty, in line with the trim before the
                                // write; otherwise an empty name could be stored.
                                if (value.value_or(QString()).trimmed().isEmpty())
                                    return accountSettingsText(u"app_constants"_s, u"error_message_name"_s);
                                return std::nullopt;
                            },
                            .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
                            .maxLength = 50},
                           card);
    grid->addWidget(name_, 0, 0);

    // Staff can choose from further languages, added after the supported ones. The list is fixed
    // when the field is made, one reason why a change of the staff flag rebuilds the page.
    QList<LangEnum> languages = LangEnumExt::supportedLanguages();
    if (staff_) languages.append(LangEnumExt::supperAdminLanguages());
    auto* language =
        new InputDropdownField<LangEnum>({.label = accountSettingsText(u"page_account_settings"_s, u"language"_s),
                                          .items = std::vector<LangEnum>(languages.begin(), languages.end()),
                                          .value = account_->lang,
                                          .onChanged =
                                              [this](const LangEnum& chosen) {
                                                  // Should setting the field from the store report a
                                                  // change, the choice equals the stored language and
                                                  // nothing is written back, so updates do not echo.
                                                  if (account_ && chosen != account_->lang)
                                                      write(u"lang"_s, platform::Value(LangEnumExt::code(chosen)));
                                              },
                                          .itemLabel = [](const LangEnum& lang) { return LangEnumExt::title(lang); },
                                          .id = accountSettingsId(u"page_account_settings"_s, u"language"_s)},
                                         card);
    grid->addWidget(language, 0, 1);
    QPointer<InputDropdownField<LangEnum>> languageField(language);
    // The refresher is kept by the page and not by the field, so it holds a QPointer and tests it
    // before use.
    refreshers_.push_back([this, languageField] {
        if (languageField && account_) languageField->setValue(account_->lang);
    });

    auto* referral = new QWidget(card);
    auto* referralRow = new QHBoxLayout(referral);
    referralRow->setContentsMargins(0, 0, 0, 0);
    referralRow->addWidget(new QLabel(accountSettingsText(u"page_account_settings"_s, u"referral"_s), referral));
    auto* link = new QLabel(referral);
    link->setObjectName(u"tid_referral_link"_s);
    link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    referralRow->addWidget(link, 1);
    auto* copy = new ProgressButton({.testId = u"tid_referral_copy"_s,
                                     .onPressed =
                                         [link] {
                                             // The label is captured by raw pointer; that works
                                             // because label and button share one parent and are
                                             // deleted together.
                                             if (!link->text().isEmpty() && link->text() != kAccountSettingsDash)
                                                 QApplication::clipboard()->setText(link->text());
                                         },
                                     .style = ButtonStyles::PRIMARY_ICON_BUTTON(),
                                     .icon = char16_t(0xe14d),  // content copy
                                     .height = 36,
                                     .width = 36,
                                     .tooltip = accountSettingsText(u"page_account_settings"_s, u"referral"_s)},
                                    referral);
    referralRow->addWidget(copy);
    grid->addWidget(referral, 1, 0);
    // Without a link the label shows the dash and the copy button is hidden, so there is nothing
    // to press.
    refreshers_.push_back([this, link = QPointer<QLabel>(link), copy = QPointer<ProgressButton>(copy)] {
        if (!link || !account_) return;
        const QString url = referralLink(dependencies_.websiteUrl, account_->referralCode);
        link->setText(url.isEmpty() ? kAccountSettingsDash : url);
        if (copy) copy->setVisible(!url.isEmpty());
    });

    if (staff_) {
        auto* created = new QLabel(card);
        // Named before it is boxed, because accountSettingsStaffBox derives the box's id from it.
        created->setObjectName(u"tid_account_created"_s);
        grid->addWidget(accountSettingsStaffBox(created, card), 1, 1);
        refreshers_.push_back([this, created = QPointer<QLabel>(created)] {
            if (!created || !account_) return;
            // A date needs both a stored time and a formatter; when either is lacking the fixed
            // text stands in its place.
            const QString date = account_->createdAt && dependencies_.friendlyDate
                                     ? dependencies_.friendlyDate(*account_->createdAt)
                                     : u"invalid date"_s;
            created->setText(accountSettingsText(u"global"_s, u"created"_s) + u": "_s + date);
        });
    }
    return card;
}

// Makes the heading and an empty list. The rows sit in a layout of their own, managersList_, so
// rebuildManagers can empty it without touching the heading.
QWidget* AccountSettingsScreenMobileWeb::managersCard(QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(u"tid_account_managers_card"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(accountSettingsTitle(accountSettingsText(u"page_account_settings"_s, u"account_managers"_s), card),
                    1);
    // The button exists only together with its callback, so the press can call openAllUsers
    // without testing it again.
    if (dependencies_.openAllUsers) {
        head->addWidget(new ProgressButton({.testId = accountSettingsId(u"filter"_s, u"label_all_users"_s),
                                            .onPressed = [this] { dependencies_.openAllUsers(this); },
                                            .style = ButtonStyles::PRIMARY(),
                                            .text = accountSettingsText(u"filter"_s, u"label_all_users"_s),
                                            .height = 36},
                                           card));
    }
    column->addLayout(head);
    managersList_ = new QVBoxLayout;
    managersList_->setSpacing(0);
    column->addLayout(managersList_);
    return card;
}

// Runs at the end of a build and at each new avatar or user list, and makes all rows anew instead
// of looking for differences.
void AccountSettingsScreenMobileWeb::rebuildManagers() {
    if (!managersList_) return;
    // A nested layout reports the widget of its outer layout, so this is the card, which becomes
    // the parent of the new rows.
    QWidget* owner = managersList_->parentWidget();
    // Taking an item off a layout deletes neither the item nor its widget, so both are disposed of
    // here.
    while (QLayoutItem* item = managersList_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The old row lives on until the event loop runs, because its own tap may be what led
            // here. Until then it is nameless and hidden, so a lookup by id finds the new row and
            // the old one does not show beside it.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Lines go between the rows: three managers get two of them, a single one gets none.
    bool firstRow = true;
    for (const Manager& manager : managers(avatars_, users_)) {
        if (!firstRow) {
            auto* line = new QFrame(owner);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            QPalette grey = line->palette();
            grey.setColor(QPalette::WindowText, KitColors::kBorder);
            line->setPalette(grey);
            managersList_->addWidget(line);
        }
        firstRow = false;
        const QString name = manager.avatar.name;
        // The handler copies the avatar's id, because the manager belongs to a list that is gone
        // after the loop.
        auto* row = new AccountSettingsManagerRow(
            [this, id = manager.avatar.id] {
                if (dependencies_.openMember) dependencies_.openMember(this, id);
            },
            owner);
        row->setObjectName(u"tid_account_manager_details_"_s + name);
        row->setAccessibleName(name);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 8, 0, 8);
        line->addWidget(new AvatarImageWidgetNew({.avatar = manager.avatar, .size = 24}, row));
        auto* nameLabel = new QLabel(name, row);
        nameLabel->setObjectName(u"tid_account_manager_"_s + name);
        line->addWidget(nameLabel, 1);
        auto* email = new QLabel(manager.email.value_or(kAccountSettingsDash), row);
        email->setObjectName(u"tid_account_manager_email_"_s + name);
        line->addWidget(email, 2);
        line->addWidget(new QLabel(QString(QChar(0x203A)), row));  // forward arrow
        managersList_->addWidget(row);
    }
}

// Holds the two exchange rates and the currency, and for staff the steps per token. The number
// fields share the builder numberField, each described by a NumberSpec.
QWidget* AccountSettingsScreenMobileWeb::exchangeCard(QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(u"tid_exchange_card"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        accountSettingsTitle(accountSettingsText(u"page_account_settings"_s, u"transactions_details"_s), card));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    column->addLayout(grid);

    // A whole-number field written at every accepted change, and the line below it that
    // shows the stored value.
    struct NumberSpec {
        // Gives the field's label and id and, with "_box" added, the id of the box around the
        // field and its line.
        QString labelKey;
        // The key handed to write; a dot leads into a nested part of the account, as in
        // rateOptions.tokensIntoOneGem.
        QString storedKey;
        // Keys of the three validator messages, looked up in app_constants when a check fails.
        QString required, tooFew, tooMany;
        // The validator's upper limit; the lower one is fixed at 1 for these fields.
        qint64 highest;
        int maxLength;
        QString lineKey, lineId;
        // Reads the number from an account. The initial value, the test for a change and the line
        // below the field all go through it, so they cannot come to read different members.
        std::function<qint64(const Account&)> stored;
    };
    // Makes a field with its line and returns the box around them; the line is also handed out
    // through lineOut. The account must be set, as the initial value is read from it.
    auto numberField = [this, card](const NumberSpec& spec, QPointer<QLabel>& lineOut) {
        auto* box = new QWidget(card);
        box->setObjectName(accountSettingsId(u"page_settings"_s, spec.labelKey) + u"_box"_s);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        // Copied, because spec refers to a temporary that is gone once the call ends, while the
        // handler stays with the field.
        const QString storedKey = spec.storedKey;
        // The formatter lets in digits alone, up to maxLength of them: with 5 the pattern is
        // \d{0,5}. The range is the validator's part, and changes are asked for only when it
        // accepts the text.
        auto* field = new InputField(
            {.id = accountSettingsId(u"page_settings"_s, spec.labelKey),
             .label = accountSettingsText(u"page_settings"_s, spec.labelKey),
             .initialValue = QString::number(spec.stored(*account_)),
             .onChanged =
                 [this, storedKey, stored = spec.stored](const QString& text) {
                     // The conversion is not checked, since the validator has already accepted
                     // this text as a whole number.
                     const qint64 number = text.trimmed().toLongLong();
                     // Numbers are compared and not texts, so "07" typed over a stored 7 writes
                     // nothing.
                     if (account_ && number != stored(*account_)) write(storedKey, platform::Value(number));
                 },
             .onChangedOnlyWhenValid = true,
             .validator = accountSettingsNumberCheck(spec.required, spec.tooFew, spec.tooMany, 1, spec.highest),
             .autovalidateMode = InputField::AutovalidateMode::onUserInteraction,
             .maxLength = spec.maxLength,
             .inputFormatter = new QRegularExpressionValidator(QRegularExpression(u"\\d{0,%1}"_s.arg(spec.maxLength))),
             .inputMethodHints = Qt::ImhDigitsOnly},
            box);
        boxColumn->addWidget(field);
        auto* line = new QLabel(box);
        line->setObjectName(spec.lineId);
        line->setWordWrap(true);
        boxColumn->addWidget(line);
        lineOut = line;
        // Captures spec by value, as the temporary does not last. The line follows the stored
        // account and not the typing, so it changes once a write has come back; the field's own
        // text is left as it is.
        refreshers_.push_back([this, line = QPointer<QLabel>(line), spec] {
            if (line && account_)
                line->setText(StringExtensions::inject(accountSettingsText(u"page_settings"_s, spec.lineKey),
                                                       spec.stored(*account_)));
        });
        return box;
    };
    // The values fill NumberSpec by position. Most are strings, so two of them swapped would still
    // compile and show up only as a wrong label, message or stored key.
    grid->addWidget(
        numberField({u"tokens_into_gems"_s, u"rateOptions.tokensIntoOneGem"_s, u"error_message_tokens_one_gem"_s,
                     u"error_message_min_tokens_one_gem"_s, u"error_message_max_tokens_one_gem"_s, 1000, 2,
                     u"banking_tokens_into_gems_desc"_s, u"tid_details_tokens_to_gems"_s,
                     [](const Account& a) { return a.rateOptions.tokensIntoOneGem; }},
                    tokensLine_),
        0, 0);
    grid->addWidget(
        numberField({u"gems_into_money"_s, u"rateOptions.gemsIntoOneMoney"_s, u"error_message_gems_one_money"_s,
                     u"error_message_min_gems_one_money"_s, u"error_message_max_gems_one_money"_s, 1000, 2,
                     u"banking_gems_into_money_desc"_s, u"tid_details_gems_to_money"_s,
                     [](const Account& a) { return a.rateOptions.gemsIntoOneMoney; }},
                    gemsLine_),
        0, 1);

    // Sets both which currencies are offered and their order in the dropdown.
    const auto currencies =
        std::vector<CurrencyEnum>{CurrencyEnum::USD, CurrencyEnum::EUR, CurrencyEnum::GBP, CurrencyEnum::JPY,
                                  CurrencyEnum::INR, CurrencyEnum::UAH, CurrencyEnum::ZAR};
    auto* currency = new InputDropdownField<CurrencyEnum>(
        {.label = accountSettingsText(u"page_account_settings"_s, u"pocket_money_currency"_s),
         .items = currencies,
         .value = account_->currency,
         .onChanged =
             [this](const CurrencyEnum& chosen) {
                 // The value written is the text from enumName, while the list shows the
                 // currency's symbol.
                 if (account_ && chosen != account_->currency) write(u"currency"_s, platform::Value(enumName(chosen)));
             },
         .itemLabel = [](const CurrencyEnum& c) { return FriendlyTokenGems::currencySymbol(c); },
         .id = accountSettingsId(u"page_account_settings"_s, u"pocket_money_currency"_s)},
        card);
    grid->addWidget(currency, 1, 0);
    refreshers_.push_back([this, field = QPointer<InputDropdownField<CurrencyEnum>>(currency)] {
        if (field && account_) field->setValue(account_->currency);
    });
    if (staff_) {
        // For others than staff this cell stays empty and stepsLine_ is not set.
        QWidget* steps = numberField({u"default_steps_per_token"_s, u"stepsPerToken"_s, u"error_message_family_token"_s,
                                      u"error_message_min_family_token"_s, u"error_message_max_family_token"_s, 1000, 5,
                                      u"steps_per_token_desc"_s, u"tid_details_steps_per_token"_s,
                                      [](const Account& a) { return a.stepsPerToken; }},
                                     stepsLine_);
        grid->addWidget(accountSettingsStaffBox(steps, card), 1, 1);
    }
    return card;
}

// Makes one row per entry of accountSettingsFeatures. Each switch starts at the stored state and
// goes into switches_, through which refresh sets it again.
QWidget* AccountSettingsScreenMobileWeb::featuresCard(QWidget* parent) {
    auto* card = accountSettingsCard(parent, u"tid_features_card"_s, true);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->addWidget(accountSettingsTitle(accountSettingsText(u"page_settings"_s, u"features"_s), card));
    for (const auto& [feature, key] : accountSettingsFeatures()) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(AccountFeaturesExt::title(feature), card), 1);
        auto* toggle = new SwitchField({.value = account_->isFeatureEnabled(key),
                                        .onChanged =
                                            [this, key](bool on) {
                                                // The task is let go but not cancelled: a QCoro task
                                                // runs on without its handle, and setFeature reports
                                                // the outcome itself.
                                                auto setting = setFeature(key, on);
                                                (void)setting;
                                            }},
                                       card);
        // The stored key ends the id, giving for example tid_pm and tid_quizzes.
        toggle->setObjectName(u"tid_"_s + key);
        row->addWidget(toggle);
        column->addLayout(row);
        switches_.emplace_back(key, toggle);
    }
    return card;
}

// Brings the existing widgets in line with account_ without replacing them. It runs for a later
// account, at the end of a build, and after a failed switch write to undo what the user sees.
void AccountSettingsScreenMobileWeb::refresh() {
    if (!account_) return;
    if (name_) name_->setInitialValue(account_->name);
    for (const auto& refresher : refreshers_) refresher();
    for (const auto& [key, toggle] : switches_)
        if (toggle) toggle->setValue(account_->isFeatureEnabled(key));
}

// Sends a single key, so an edit of one field does not carry along old values of the others.
// account_ is not changed here; it moves when the live source answers.
void AccountSettingsScreenMobileWeb::write(const QString& key, platform::Value value) {
    if (!dependencies_.update) return;
    // The live account brings the stored value back; a failed write is logged where it is made.
    auto writing = dependencies_.update(platform::ValueMap{{key, std::move(value)}});
    (void)writing;
}

// Unlike write, this waits for the result. The key is taken by value because the coroutine still
// needs it after the caller has returned.
QCoro::Task<void> AccountSettingsScreenMobileWeb::setFeature(QString key, bool on) {
    if (!dependencies_.update) co_return;
    // Closing the page during the write ends this quietly, with no toast and no refresh, since
    // members may not be touched any more.
    QPointer<AccountSettingsScreenMobileWeb> alive(this);
    auto showToast = dependencies_.showToast;
    // A union or a removal of the key, so a duplicate never keeps a feature on.
    const platform::ValueList keys{platform::Value(key)};
    // With pm stored, turning quizzes on sends quizzes alone and not the list of both, so a
    // feature changed elsewhere in the meantime is not overwritten.
    auto writing = dependencies_.update(platform::ValueMap{
        {u"featuresEnabled"_s, on ? platform::Value::arrayUnion(keys) : platform::Value::arrayRemove(keys)}});
    const bool stored = co_await std::move(writing);
    if (!alive) co_return;
    if (stored) {
        // The flag after the text marks an error: false here, true for the failure below.
        if (showToast) showToast(accountSettingsText(u"page_account_settings"_s, u"account_updated"_s), false);
        co_return;
    }
    if (showToast) showToast(accountSettingsText(u"page_account_settings"_s, u"account_update_failed"_s), true);
    // The switch goes back to what is stored.
    refresh();
}

// Deleting means here that the account is suspended through suspendAccount and the user is then
// signed out. The work is done in the dialog's onSubmit; the rest of the method makes the dialog
// and puts it up.
void AccountSettingsScreenMobileWeb::askToDelete() {
    const QString title = accountSettingsText(u"page_settings"_s, u"tid_delete_account"_s) + u"?"_s;
    QPointer<AccountSettingsScreenMobileWeb> alive(this);
    // The submit handler has its own copies of the three callbacks, so it reads no member of the
    // page while it waits.
    auto* dialog = new MobileConfirmDialog(
        {.title = title,
         .message = accountSettingsText(u"page_settings"_s, u"tid_delete_account_description"_s),
         .submitType = ConfirmDialogSubmitType::DELETE_DELAY,
         .delaySeconds = 10,
         .onSubmit = [alive, suspend = dependencies_.suspendAccount, signOut = dependencies_.signOut,
                      showToast = dependencies_.showToast]() -> QCoro::Task<bool> {
             // False tells the dialog that the deletion did not take place; in this case nothing
             // was even started.
             if (!suspend) co_return false;
             auto suspending = suspend();
             const bool stored = co_await std::move(suspending);
             // A failed suspension ends here, before the sign-out, so the user stays signed in to
             // an account that still exists as before.
             if (!stored) {
                 if (showToast) showToast(accountSettingsText(u"page_settings"_s, u"delete_account_failed"_s), true);
                 co_return false;
             }
             if (showToast) showToast(accountSettingsText(u"page_settings"_s, u"snackbar_delete_account"_s), false);
             // Signing out comes last, once the account is suspended and the message is out. Its
             // outcome is not read: the suspension already stands, so the answer is true either
             // way.
             if (signOut) {
                 auto signingOut = signOut();
                 co_await std::move(signingOut);
             }
             co_return true;
         }});
    dialog->setObjectName(u"tid_delete_account_dialog"_s);
    auto showing = PopupStack::showInPopup(this, dialog);
    // The popup's own result is dropped, as onSubmit has already done the work and shown the
    // messages.
    guarded(this, std::move(showing), [](const BlurredPopup::Result&) {});
}
