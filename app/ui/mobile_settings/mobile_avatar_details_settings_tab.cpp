/*
 * Shows one member's details and saves each edit by itself, without a save button. Four live
 * sources feed isManager_, selectedId_, users_ and avatar_, and each answer ends in refresh, which
 * waits on the spinner until the avatar and the user it names are both known, builds the page and
 * has fillValues copy the stored values into it. The page has two forms, a long one for managers
 * and a short one otherwise, and is rebuilt when that flag changes. Text fields report to the
 * change methods, which drop unusable or unchanged input and write to the avatar or the user
 * record.
 */
#include "app/ui/mobile_settings/mobile_avatar_details_settings_tab.h"

#include "app/enum/user_type.h"
#include "app/extensions/string_extensions.h"
#include "app/model/notification_settings.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/kit_combo_box.h"
#include "app/widget/fields/switch_text_field.h"
#include "app/widget/guarded.h"
#include "app/widget/panels/styled_expandable_panel.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using platform::Value;
using platform::ValueMap;

namespace {

QString detailsText(const QString& key, const QString& page = u"page_user"_s) { return locText(page, key); }
QString detailsGroupText(const QString& key) { return locText(u"page_group_view"_s, key); }
QString detailsConstText(const QString& key) { return locText(u"app_constants"_s, key); }

constexpr char16_t kDetailsLockGlyph = 0xe897;  // lock
constexpr int kDetailsNicknameLength = 10;
constexpr double kDetailsMaxAmount = 1000;

// The first `count` user-perceived characters of `text`.
QString detailsGraphemes(const QString& text, int count) {
    // toNextBoundary returns the end of each character in turn and -1 after the last, so a shorter
    // text comes back whole. Counting boundaries instead of code units keeps an accent or emoji in
    // one piece: e, a combining accent, a, b with a count of 2 ends at 3 and keeps the accented e
    // and the a.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

// A decimal number with an optional sign and point, as the numeric fields take.
QValidator* detailsNumberFormatter(bool signedNumber, bool decimal) {
    // Each part of the pattern is optional, so half-typed text can be entered, such as an empty
    // field or, when signed, a lone minus; the field's validator decides what counts. Point and
    // comma are both taken as the decimal sign.
    const QString pattern = (signedNumber ? u"-?"_s : QString()) + (decimal ? u"[0-9]*([.,][0-9]*)?"_s : u"[0-9]*"_s);
    return new QRegularExpressionValidator(QRegularExpression(pattern));
}

// A whole number, a minus sign allowed.
std::optional<QString> detailsWholeNumber(const std::optional<QString>& value) {
    if (!value || value->trimmed().isEmpty()) return std::nullopt;
    if (!Validators::tryParseInt(*value)) return detailsConstText(u"error_message_whole_number"_s);
    return std::nullopt;
}

// Shows the stored value, unless the field is being typed in: its text is then the
// parent's, and the stored value follows it.
void detailsSync(InputField* field, const QString& stored) {
    // A null field is normal, since the short form has none of these inputs. Equal text is
    // skipped, so a refresh without news leaves the field untouched.
    if (!field || field->text() == stored) return;
    if (QWidget* editor = field->editor(); editor && editor->hasFocus()) return;
    field->setText(stored);
}

QPushButton* detailsLink(const QString& id, const QString& text, const QColor& colour, std::function<void()> onPressed,
                         QWidget* parent) {
    QPushButton* link = TextButtonT(id, text, std::move(onPressed), parent);
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, colour);
    link->setPalette(palette);
    link->setAccessibleName(text);
    return link;
}

}  // namespace

// The spinner page exists before the first subscription, because an answer given while subscribing
// already runs refresh. The manager flag and the selection are asked for ahead of the records, so
// sources that answer at once lead to a single build in the right form.
MobileAvatarDetailsSettingsTab::MobileAvatarDetailsSettingsTab(Dependencies dependencies, QString avatarId,
                                                               QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), avatarId_(std::move(avatarId)) {
    setObjectName(u"tid_avatar_details_tab"_s);
    stack_ = new QStackedLayout(this);
    spinner_ = new QWidget(this);
    auto* waitingColumn = new QVBoxLayout(spinner_);
    QLabel* spinner = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, spinner_);
    spinner->setObjectName(u"tid_avatar_details_spinner"_s);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(spinner_);
    stack_->setCurrentWidget(spinner_);

    if (dependencies_.isManager)
        subscriptions_.add(dependencies_.isManager([this](const std::optional<bool>& manager) {
            // A flag not known yet counts as not a manager, so the long form appears only after a
            // clear yes.
            isManager_ = manager.value_or(false);
            refresh();
        }));
    if (dependencies_.selectedAvatar)
        subscriptions_.add(dependencies_.selectedAvatar([this](const std::optional<Avatar>& selected) {
            selectedId_ = selected ? std::optional<QString>(selected->id) : std::nullopt;
            refresh();
        }));
    if (dependencies_.users)
        subscriptions_.add(
            dependencies_.users([this](const std::optional<std::vector<User>>& users) { setUsers(users); }));
    if (dependencies_.avatars)
        subscriptions_.add(
            dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) { setAvatars(avatars); }));
}

MobileAvatarDetailsSettingsTab::~MobileAvatarDetailsSettingsTab() { subscriptions_.clear(); }

bool MobileAvatarDetailsSettingsTab::isSelf() const { return selectedId_ && *selectedId_ == avatarId_; }

// An empty stored PIN counts as none. The PIN buttons and the visibility of the auto-lock controls
// depend on this.
bool MobileAvatarDetailsSettingsTab::hasPin() const { return user_ && user_->pin && !user_->pin->isEmpty(); }

// Works on a copy of the matching avatar, reset first so that a member missing from the new list
// leads back to the spinner. pickUser must run before refresh, because the user is found through
// the avatar's userId.
void MobileAvatarDetailsSettingsTab::setAvatars(const std::optional<std::vector<Avatar>>& avatars) {
    avatar_.reset();
    if (avatars)
        for (const Avatar& avatar : *avatars)
            if (avatar.id == avatarId_) avatar_ = avatar;
    pickUser();
    refresh();
}

void MobileAvatarDetailsSettingsTab::setUsers(const std::optional<std::vector<User>>& users) {
    // The whole list is kept, as the avatar that tells which user to take may arrive later or
    // change its userId.
    users_ = users;
    pickUser();
    refresh();
}

// Called from both sources, which may answer in either order: the first call finds one half
// missing and leaves user_ empty, the second finds the pair.
void MobileAvatarDetailsSettingsTab::pickUser() {
    user_.reset();
    if (!avatar_ || !users_) return;
    for (const User& user : *users_)
        if (user.id == avatar_->userId) user_ = user;
}

void MobileAvatarDetailsSettingsTab::refresh() {
    if (!avatar_ || !user_) {
        stack_->setCurrentWidget(spinner_);
        return;
    }
    // The form is rebuilt only when there is none or the manager flag has changed since, so
    // ordinary updates keep the widgets and the text being typed.
    if (!content_ || builtForManager_ != isManager_) build();
    fillValues();
    stack_->setCurrentWidget(content_);
}

// Creates the page's widgets without the member's values, which fillValues adds straight
// afterwards. The pointers are cleared first: the old widgets go with the old page, and fillValues
// tells from a null pointer that the current form lacks a widget. pictureSlot_, pinButton_,
// removePin_ and signOut_ are not cleared because both forms assign them anew.
void MobileAvatarDetailsSettingsTab::build() {
    if (content_) {
        stack_->removeWidget(content_);
        // Deleted later rather than at once, so a handler still running inside the old page can
        // finish.
        content_->deleteLater();
    }
    builtForManager_ = isManager_;
    picture_ = nullptr;
    name_ = nullptr;
    type_ = nullptr;
    trustRow_ = nullptr;
    trust_ = nullptr;
    customActivities_ = nullptr;
    nickname_ = nullptr;
    autoLock_ = nullptr;
    autoLockTimeout_ = nullptr;
    tokenRate_ = nullptr;
    advanced_ = nullptr;
    email_ = nullptr;
    debitMoney_ = debitTokens_ = nullptr;
    debitMoneyText_ = debitTokensText_ = nullptr;

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setObjectName(isManager_ ? u"tid_avatar_details_parent"_s : u"tid_avatar_details_child"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);

    pictureSlot_ = new QVBoxLayout;
    pictureSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(pictureSlot_);

    if (isManager_) {
        name_ = new InputField({.id = u"page_group_view::name"_s,
                                .label = detailsGroupText(u"name"_s),
                                .onChanged = [this](const QString& text) { changeName(text); },
                                .onChangedOnlyWhenValid = true,
                                .validator = Validators::required(detailsConstText(u"error_message_name"_s)),
                                .autovalidateMode = InputField::AutovalidateMode::always},
                               page);
        column->addWidget(name_);

        column->addWidget(TextT(std::nullopt, detailsGroupText(u"user_type"_s),
                                TextStyle{.color = KitColors::kTextSecondary, .fontSize = 13}, page));
        type_ = new KitComboBox(page);
        type_->setObjectName(u"tid_dropdown_user_type"_s);
        type_->setAccessibleName(detailsGroupText(u"user_type"_s));
        // activated fires only for a choice made by the user, not when fillValues sets the index,
        // so a refresh never writes a type.
        connect(type_, &QComboBox::activated, this, [this](int index) {
            const QVariant chosen = type_->itemData(index);
            if (!chosen.isValid()) return;
            changeUserType(static_cast<UserType>(chosen.toInt()));
        });
        column->addWidget(type_);

        trustRow_ = new QWidget(page);
        auto* trustColumn = new QVBoxLayout(trustRow_);
        trustColumn->setContentsMargins(0, 0, 0, 0);
        trust_ = new InputField({.id = u"page_group_view::trust_level"_s,
                                 .label = detailsGroupText(u"trust_level"_s),
                                 .tooltip = detailsConstText(u"trust_level"_s),
                                 .onChanged = [this](const QString& text) { changeTrustLevel(text); },
                                 .onChangedOnlyWhenValid = true,
                                 .validator = Validators::compose(
                                     {Validators::required(detailsConstText(u"error_message_trust_level"_s)),
                                      Validators::max(9999, detailsConstText(u"error_message_max_trust_level"_s))}),
                                 .autovalidateMode = InputField::AutovalidateMode::always,
                                 .maxLength = 4,
                                 .inputFormatter = detailsNumberFormatter(false, false),
                                 .inputMethodHints = Qt::ImhDigitsOnly},
                                trustRow_);
        trustColumn->addWidget(trust_);
        column->addWidget(trustRow_);

        customActivities_ =
            new SwitchTextField({.onChanged =
                                     [this](bool value) {
                                         if (avatar_ && avatar_->allowCreateCustomActivities != value)
                                             writeAvatar(ValueMap{{u"allowCreateCustomActivities"_s, value}});
                                     },
                                 .label = detailsText(u"allow_create_custom_activities"_s),
                                 .tooltip = detailsText(u"allow_create_custom_activities_tooltip"_s)},
                                page);
        customActivities_->setObjectName(u"page_user::allow_create_custom_activities"_s);
        customActivities_->switchField()->setAccessibleName(detailsText(u"allow_create_custom_activities"_s));
        column->addWidget(customActivities_);

        nickname_ = new InputField({.id = u"page_group_view::nickname"_s,
                                    .label = detailsGroupText(u"nickname"_s),
                                    .tooltip = detailsConstText(u"avatar_name"_s),
                                    .onChanged = [this](const QString& text) { changeNickname(text); },
                                    .onChangedOnlyWhenValid = true,
                                    .validator = [](const std::optional<QString>& value) -> std::optional<QString> {
                                        // One character is refused but none is allowed, because
                                        // changeNickname then falls back to the user's name.
                                        // Spaces around do not count.
                                        if (value && value->trimmed().size() == 1)
                                            return detailsConstText(u"error_message_nickname_min"_s);
                                        return std::nullopt;
                                    },
                                    .autovalidateMode = InputField::AutovalidateMode::always,
                                    .maxLength = kDetailsNicknameLength},
                                   page);
        column->addWidget(nickname_);

        autoLock_ = new SwitchTextField({.onChanged =
                                             [this](bool value) {
                                                 // Written on every toggle.
                                                 writeAvatar(ValueMap{{u"autoLockOnDevice"_s, value}});
                                             },
                                         .label = detailsText(u"autolock_setting"_s),
                                         .tooltip = detailsText(u"autolock_setting_tooltip"_s)},
                                        page);
        autoLock_->setObjectName(u"page_user::autolock_setting"_s);
        autoLock_->switchField()->setAccessibleName(detailsText(u"autolock_setting"_s));
        column->addWidget(autoLock_);
        autoLockTimeout_ = new DurationField({.label = detailsText(u"autolock_timeout"_s),
                                              .tooltip = detailsText(u"autolock_timeout_tooltip"_s),
                                              .onChanged =
                                                  [this](qint64 seconds) {
                                                      writeAvatar(ValueMap{{u"autoLockTimeoutSeconds"_s, seconds}});
                                                  }},
                                             page);
        autoLockTimeout_->setObjectName(u"page_user::autolock_timeout"_s);
        column->addWidget(autoLockTimeout_);

        email_ = new MemberEmailBlock(dependencies_.emailBlock, page);
        column->addWidget(email_);

        // The formatter lets a minus be typed although the rate may not be negative: -1 then shows
        // a message instead of the key doing nothing.
        tokenRate_ = new InputField(
            {.id = u"page_group_view::minutes_per_token"_s,
             .label = detailsGroupText(u"minutes_per_token"_s),
             .hint = detailsGroupText(u"minutes_per_token"_s),
             .tooltip = detailsConstText(u"min_per_token"_s),
             .onChanged = [this](const QString& text) { changeTokenRate(text); },
             .onChangedOnlyWhenValid = true,
             // At least 0: a negative rate would pay the child for screen time.
             .validator = Validators::compose(
                 {Validators::required(detailsConstText(u"error_message_required"_s)),
                  Validators::min(0, detailsConstText(u"error_message_min_zero"_s)),
                  Validators::max(kDetailsMaxAmount, detailsConstText(u"error_message_avatar_config"_s))}),
             .autovalidateMode = InputField::AutovalidateMode::always,
             .inputFormatter = detailsNumberFormatter(true, true),
             .inputMethodHints = Qt::ImhFormattedNumbersOnly},
            page);
        column->addWidget(tokenRate_);
    }

    column->addWidget(makePinRow(page));

    if (isManager_) {
        advanced_ = new StyledExpandablePanel(
            {.testId = u"tid_advanced_options"_s,
             .headerBuilder = [](bool expanded) -> QWidget* {
                 auto* header = new QWidget;
                 auto* row = new QHBoxLayout(header);
                 row->setContentsMargins(0, 8, 0, 8);
                 row->addWidget(TextT(std::nullopt, locText(u"page_activity"_s, u"advance_option"_s),
                                      TextStyle{.color = KitColors::kText,
                                                .fontSize = 15,
                                                .fontFamily = KitFonts::kBold,
                                                .fontWeight = QFont::Bold},
                                      header));
                 row->addStretch(1);
                 row->addWidget(InputField::makeIcon(expanded ? char16_t(0xe5ce) : char16_t(0xe5cf)));
                 return header;
             },
             .body = makeDebitSection(page)},
            page);
        column->addWidget(advanced_);
        // These buttons are made by the email block but shown under the panel; adding them to the
        // column makes the page their parent. actions() can be null, hence the check.
        if (email_ && email_->actions()) column->addWidget(email_->actions());
    }

    auto* signOut = new ProgressButton({.testId = u"drawer_mobile::menu_log_me_out"_s,
                                        .onPressed =
                                            [this] {
                                                if (dependencies_.signOut) dependencies_.signOut();
                                            },
                                        .style = ButtonStyles::PRIMARY_WHITE_ERROR(),
                                        .text = locText(u"drawer_mobile"_s, u"menu_log_me_out"_s)},
                                       page);
    signOut_ = signOut;
    column->addWidget(signOut_);
    column->addStretch(1);
    scroll->setWidget(page);
    content_ = scroll;
    // Only added, not shown: refresh switches to it after fillValues, so unfilled fields are never
    // on screen.
    stack_->addWidget(scroll);
}

QWidget* MobileAvatarDetailsSettingsTab::makePinRow(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    pinButton_ = new ProgressButton({.testId = u"page_user::set_pin"_s,
                                     .onPressed = [this] { setPin(); },
                                     .style = ButtonStyles::PRIMARY_OUTLINED(),
                                     .text = detailsText(u"set_pin"_s),
                                     .icon = kDetailsLockGlyph},
                                    box);
    column->addWidget(pinButton_);
    removePin_ = detailsLink(
        u"tid_remove_pin"_s, detailsText(u"remove_pin"_s), KitColors::kRed, [this] { removePin(); }, box);
    column->addWidget(removePin_, 0, Qt::AlignLeft);
    return box;
}

// Makes the two limit fields with one loop, each with an explanation below that fillValues sets
// through debitExplanation. money is captured by value, so each field reports to changeDebit for
// its own amount.
QWidget* MobileAvatarDetailsSettingsTab::makeDebitSection(QWidget* parent) {
    auto* body = new QWidget(parent);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (const bool money : {true, false}) {
        const QString key = money ? u"borrowing_limit_money"_s : u"borrowing_limit_tokens"_s;
        // There is no lower bound: a negative limit is valid and has its own explanation. The
        // formatter takes a decimal part, so detailsWholeNumber is there to answer 12.5 with a
        // message.
        auto* field = new InputField(
            {.id = u"page_group_view::"_s + key,
             .label = detailsGroupText(key),
             .hint = detailsGroupText(key),
             .tooltip = detailsConstText(money ? u"max_money_debt"_s : u"max_token_debt"_s),
             .onChanged = [this, money](const QString& text) { changeDebit(text, money); },
             .onChangedOnlyWhenValid = true,
             .validator = Validators::compose(
                 {Validators::required(detailsConstText(u"error_message_required"_s)), detailsWholeNumber,
                  Validators::max(kDetailsMaxAmount, detailsConstText(u"error_message_avatar_config_debit"_s))}),
             .autovalidateMode = InputField::AutovalidateMode::always,
             .inputFormatter = detailsNumberFormatter(true, true),
             .inputMethodHints = Qt::ImhFormattedNumbersOnly},
            body);
        QLabel* explanation =
            TextT(key + u"_tooltip"_s, QString(), TextStyle{.color = KitColors::kText, .fontSize = 13}, body);
        explanation->setWordWrap(true);
        explanation->setMargin(10);
        explanation->setAutoFillBackground(true);
        QPalette palette = explanation->palette();
        palette.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kPrimary, 0.08));
        explanation->setPalette(palette);
        column->addWidget(field);
        column->addWidget(explanation);
        if (money) {
            debitMoney_ = field;
            debitMoneyText_ = explanation;
            auto* line = new QFrame(body);
            line->setFrameShape(QFrame::NoFrame);
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            QPalette lineColour = line->palette();
            lineColour.setColor(QPalette::Window, KitColors::kBorder);
            line->setPalette(lineColour);
            column->addWidget(line);
        } else {
            debitTokens_ = field;
            debitTokensText_ = explanation;
        }
    }
    return body;
}

// Picks the text by the sign of the amount: 0 gives the _zero text as it is, 50 the _up text with
// 50 injected twice, and -20 the _down text with 20 injected three times. The sign is dropped
// because the choice of text already expresses it.
QString MobileAvatarDetailsSettingsTab::debitExplanation(qint64 value, bool money) {
    const QString base = money ? u"borrowing_limit_money_tooltip"_s : u"borrowing_limit_tokens_tooltip"_s;
    if (value == 0) return detailsText(base + u"_zero"_s);
    QString text = detailsText(base + (value > 0 ? u"_up"_s : u"_down"_s));
    const int places = value > 0 ? 2 : 3;
    for (int i = 0; i < places; ++i) text = StringExtensions::inject(text, std::llabs(value));
    return text;
}

// Brings the page in line with avatar_ and user_ after each refresh. Widgets are tested for null
// one by one, because the short form has only the picture, the PIN row and the sign-out button.
void MobileAvatarDetailsSettingsTab::fillValues() {
    if (!avatar_ || !user_) return;
    const Avatar& avatar = *avatar_;
    const User& user = *user_;
    // Made only when there is none, which is the case after a build and after changePicture has
    // dropped the old one. makePicture may return null; the next refresh then asks again.
    if (pictureSlot_ && !picture_ && dependencies_.makePicture) {
        picture_ =
            dependencies_.makePicture(content_, avatar, [this](const Avatar& changed) { changePicture(changed); });
        if (picture_) pictureSlot_->addWidget(picture_, 0, Qt::AlignHCenter);
    }
    detailsSync(name_, user.name);
    if (type_) {
        // The choices depend on the member's current type, so the list is filled anew each time.
        // Signals stay blocked while it is cleared and refilled, so the passing index changes are
        // not announced.
        QList<UserType> types = UserTypeEnum::getAllowedTypes(avatar.userType);
        type_->blockSignals(true);
        type_->clear();
        for (UserType type : types) type_->addItem(UserTypeExt::title(type), static_cast<int>(type));
        // indexOf gives -1 when the current type is not among the allowed ones, which leaves the
        // box without a selection.
        type_->setCurrentIndex(static_cast<int>(types.indexOf(avatar.userType)));
        type_->blockSignals(false);
        type_->setEnabled(!isSelf());
    }
    const bool child = avatar.userType == UserType::CHILD || avatar.userType == UserType::TRUSTED_CHILD;
    if (trustRow_) trustRow_->setVisible(avatar.userType == UserType::TRUSTED_CHILD);
    detailsSync(trust_, QString::number(avatar.trustLevel));
    if (customActivities_) {
        customActivities_->setVisible(child);
        customActivities_->setValue(avatar.allowCreateCustomActivities);
    }
    detailsSync(nickname_, avatar.name);
    if (autoLock_) {
        // Auto-lock is offered only to a member with a PIN, and its timeout only while the switch
        // is on too.
        autoLock_->setVisible(hasPin());
        autoLock_->setValue(avatar.autoLockOnDevice);
    }
    if (autoLockTimeout_) {
        autoLockTimeout_->setVisible(hasPin() && avatar.autoLockOnDevice);
        autoLockTimeout_->setSeconds(avatar.autoLockTimeoutSeconds);
    }
    if (tokenRate_) {
        // Fifteen significant digits give back a rate such as 0.1 without binary rounding noise. A
        // whole number gets a decimal part, so 2 shows as 2.0, while a text with a point or an
        // exponent stays as it is.
        QString rate = QString::number(avatar.tokenTimeRate, 'g', 15);
        if (!rate.contains(u'.') && !rate.contains(u'e')) rate += u".0"_s;
        detailsSync(tokenRate_, rate);
    }
    detailsSync(debitMoney_, QString::number(avatar.debitMoney));
    detailsSync(debitTokens_, QString::number(avatar.debitTokens));
    if (debitMoneyText_) debitMoneyText_->setText(debitExplanation(avatar.debitMoney, true));
    if (debitTokensText_) debitTokensText_->setText(debitExplanation(avatar.debitTokens, false));
    if (pinButton_) {
        const QString text = detailsText(hasPin() ? u"change_pin"_s : u"set_pin"_s);
        pinButton_->setLabel(text);
        pinButton_->setAccessibleName(text);
        pinButton_->setObjectName(hasPin() ? u"page_user::change_pin"_s : u"page_user::set_pin"_s);
    }
    if (removePin_) removePin_->setVisible(hasPin());
    if (email_) email_->setUser(user, isSelf());
    // Hidden only when a manager looks at another member; in the short form it is always visible.
    if (signOut_) signOut_->setVisible(isSelf() || !isManager_);
}

void MobileAvatarDetailsSettingsTab::toast(const QString& text, ToastType type) {
    if (dependencies_.showToast) dependencies_.showToast({.text = text, .type = type});
}

// Sends the given fields and reports the outcome only if toastText is set. The fields saved as one
// types pass none; the page itself changes when the live source reports the stored avatar.
void MobileAvatarDetailsSettingsTab::writeAvatar(ValueMap fields, std::optional<QString> toastText) {
    if (!dependencies_.updateAvatar) return;
    guarded(this, dependencies_.updateAvatar(avatarId_, std::move(fields)), [this, toastText](bool stored) {
        if (!toastText) return;
        if (stored)
            toast(*toastText, ToastType::SUCCESS);
        else
            toast(locText(u"global"_s, u"message_save_failed"_s), ToastType::ERROR);
    });
}

void MobileAvatarDetailsSettingsTab::writeUser(ValueMap fields, std::optional<QString> toastText) {
    if (!dependencies_.updateUser || !user_) return;
    guarded(this, dependencies_.updateUser(user_->id, std::move(fields)), [this, toastText](bool stored) {
        if (!toastText) return;
        if (stored)
            toast(*toastText, ToastType::SUCCESS);
        else
            toast(locText(u"global"_s, u"message_save_failed"_s), ToastType::ERROR);
    });
}

// The name belongs to the user record, the nickname to the avatar. Text equal to the stored name
// is dropped, which also stops the echo of a value set by fillValues.
void MobileAvatarDetailsSettingsTab::changeName(const QString& text) {
    if (!user_ || text == user_->name) return;
    writeUser(ValueMap{{u"name"_s, text}});
}

void MobileAvatarDetailsSettingsTab::changeNickname(const QString& text) {
    if (!avatar_ || !user_) return;
    // An emptied nickname is stored as the first ten characters of the user's name, so Alexandrina
    // becomes Alexandrin. Other text is stored untrimmed, as typed.
    const QString stored = text.trimmed().isEmpty() ? detailsGraphemes(user_->name, kDetailsNicknameLength) : text;
    if (stored == avatar_->name) return;
    writeAvatar(ValueMap{{u"name"_s, stored}});
}

void MobileAvatarDetailsSettingsTab::changeTrustLevel(const QString& text) {
    const auto level = Validators::tryParseInt(text);
    if (!avatar_ || !level || *level == avatar_->trustLevel) return;
    writeAvatar(ValueMap{{u"trustLevel"_s, *level}});
}

// A comma is read as a decimal point, so 2,5 is stored as 2.5. Text that does not parse gives no
// rate, and a negative one is refused here as well as by the field's own check.
void MobileAvatarDetailsSettingsTab::changeTokenRate(const QString& text) {
    auto rate = Validators::tryParseDouble(QString(text).replace(u',', u'.'));
    if (!avatar_ || !rate || *rate < 0 || *rate == avatar_->tokenTimeRate) return;
    writeAvatar(ValueMap{{u"tokenTimeRate"_s, *rate}});
}

// Serves both limits, with money choosing the field that is compared and written. The upper bound
// is checked here as well as in the field: 1000 passes, 1001 is dropped, and negative limits go
// through.
void MobileAvatarDetailsSettingsTab::changeDebit(const QString& text, bool money) {
    const auto limit = Validators::tryParseInt(text);
    if (!avatar_ || !limit || *limit > kDetailsMaxAmount) return;
    if (*limit == (money ? avatar_->debitMoney : avatar_->debitTokens)) return;
    writeAvatar(ValueMap{{money ? u"debitMoney"_s : u"debitTokens"_s, *limit}});
}

// Stores the new type in the avatar record and then resets the user's notification settings to the
// defaults of that type. Choosing the same type again changes nothing, so settings adjusted since
// then survive.
void MobileAvatarDetailsSettingsTab::changeUserType(UserType type) {
    if (!avatar_ || !user_ || type == avatar_->userType) return;
    const QString saved = locText(u"global"_s, u"message_save"_s);
    const QString userId = user_->id;
    ValueMap notifications{
        {u"notificationsToReceive"_s,
         NotificationSettings::getDefaultSettings(type, NotificationSettingsType::RECEIVE).forRequest()},
        {u"notificationsToGenerate"_s,
         NotificationSettings::getDefaultSettings(type, NotificationSettingsType::GENERATE).forRequest()}};
    // Both callbacks must be there before anything is written, otherwise the type could change
    // without its notification settings.
    if (!dependencies_.updateAvatar || !dependencies_.updateUser) return;
    // Both records change before the toast: the type, then the new type's notices.
    auto both = [](Dependencies deps, QString avatarId, QString userId, UserType type,
                   ValueMap notifications) -> QCoro::Task<bool> {
        auto typing = deps.updateAvatar(avatarId, ValueMap{{u"userType"_s, enumName(type)}});
        if (!co_await std::move(typing)) co_return false;
        auto noticing = deps.updateUser(userId, std::move(notifications));
        co_return co_await std::move(noticing);
    };
    // both has no captures and takes its inputs by value: the coroutine keeps copies of its
    // parameters, whereas captures would be lost with the lambda when this method returns,
    // possibly before the writes are done.
    guarded(this, both(dependencies_, avatarId_, userId, type, std::move(notifications)), [this, saved](bool stored) {
        if (stored)
            toast(saved, ToastType::SUCCESS);
        else
            toast(locText(u"global"_s, u"message_save_failed"_s), ToastType::ERROR);
    });
}

// Called by the picture widget with an edited copy of the avatar. Only image, background colour
// and initial are compared and written; other differences in the copy are ignored.
void MobileAvatarDetailsSettingsTab::changePicture(const Avatar& changed) {
    if (!avatar_) return;
    if (changed.img == avatar_->img && changed.bgColor == avatar_->bgColor &&
        changed.avatarInitial == avatar_->avatarInitial)
        return;
    ValueMap fields;
    fields.insert(u"img"_s, changed.img ? Value(*changed.img) : Value());
    // rgba() is an unsigned 32-bit number; an opaque blue, 0xff0000ff, is 4278190335 and would not
    // fit a signed 32-bit int, hence qint64.
    fields.insert(u"bgColor"_s, Value(qint64(changed.bgColor.rgba())));
    fields.insert(u"avatarInitial"_s, changed.avatarInitial);
    writeAvatar(std::move(fields), locText(u"global"_s, u"message_save"_s));
    // The picture follows the stored member.
    if (picture_) picture_->deleteLater();
    // With the pointer cleared, the next fillValues makes a new picture from avatar_. The old
    // widget is deleted later because this method runs inside its own callback.
    picture_ = nullptr;
}

// Hands chooseNewPin a save function that encodes and stores the chosen PIN. It captures copies of
// the callback and the user's id, not this, so it can still run after the tab is gone, and it
// keeps to the user for whom the dialog was opened.
void MobileAvatarDetailsSettingsTab::setPin() {
    if (!avatar_ || !user_ || !dependencies_.chooseNewPin || !dependencies_.updateUser) return;
    const QString userId = user_->id;
    auto update = dependencies_.updateUser;
    SavePin save = [update, userId](QString pin) -> QCoro::Task<bool> {
        const std::optional<QString> stored = User::encode(pin);
        if (!stored) co_return false;
        auto writing = update(userId, ValueMap{{u"pin"_s, *stored}});
        co_return co_await std::move(writing);
    };
    guarded(this, dependencies_.chooseNewPin(this, *avatar_, std::move(save)), [this](bool stored) {
        if (stored) toast(locText(u"mobile_pin_verify"_s, u"new_pin_set"_s), ToastType::SUCCESS);
    });
}

void MobileAvatarDetailsSettingsTab::removePin() {
    if (!user_ || !dependencies_.confirmRemovePin) return;
    guarded(this, dependencies_.confirmRemovePin(this), [this](bool confirmed) {
        if (!confirmed) return;
        // An empty Value clears the stored PIN. writeUser checks user_ again, as it may have been
        // reset while the question was open; once the live source reports the change, hasPin turns
        // false and the auto-lock controls and the remove link disappear.
        writeUser(ValueMap{{u"pin"_s, Value()}}, detailsText(u"pin_removed"_s));
    });
}
