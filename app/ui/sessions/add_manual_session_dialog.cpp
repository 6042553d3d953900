/*
 * Lets a family member record a session by hand. Five live sources fill optional members, and each
 * delivery rebuilds the content, which is a waiting screen or the form. The choices live in
 * members, not in the widgets, so they survive a rebuild. Each choice leads through refreshSave()
 * to canSave(), which also fetches the sessions of the chosen child and day to work out the token
 * warning. save() reads that day again, asks for confirmation when needed, writes, and then closes
 * the dialog or leaves it open for another try.
 */
#include "app/ui/sessions/add_manual_session_dialog.h"

#include "app/extensions/int_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/fields/date_field.h"
#include "app/widget/fields/duration_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"sessions_page"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
// Builds ids with the page as prefix: "session_note" becomes "sessions_page::session_note".
QString fieldId(const QString& key) { return kLocPage + u"::"_s + key; }

// Fixed notation with two places, so 1.5 reads "1.50" both in the warning and in the confirmation.
QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

// The waits hold their own copies of what they call, so a dialog closed meanwhile takes
// nothing from under them.
QCoro::Task<std::vector<Session>> manualSessionDay(
    std::function<QCoro::Task<std::vector<Session>>(QString, platform::Timestamp)> read, QString avatarId,
    platform::Timestamp day) {
    // Without a reader the day counts as having no sessions, so the tokens are worked out as for
    // the first session of the day.
    if (!read) co_return std::vector<Session>{};
    auto reading = read(std::move(avatarId), day);
    std::vector<Session> sessions = co_await std::move(reading);
    co_return sessions;
}

QCoro::Task<bool> manualSessionWrite(std::function<QCoro::Task<bool>(Session)> save, Session session) {
    // A missing writer counts as a failed write, so save() shows the error and keeps the form open
    // instead of reporting success.
    if (!save) co_return false;
    auto saving = save(std::move(session));
    const bool stored = co_await std::move(saving);
    co_return stored;
}

}  // namespace

AddManualSessionDialog::AddManualSessionDialog(std::optional<QString> avatarId, Dependencies dependencies,
                                               QWidget* parent)
    : DialogFrame(parent), argumentAvatarId_(std::move(avatarId)), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_add_manual_session_dialog"_s);
    // Made once, so a second try after a failed write writes the same session.
    sessionId_ = dependencies_.newId ? dependencies_.newId() : QString();
    // Has to be made before the subscriptions below, because their handlers end in rebuild(),
    // which puts its content into this column.
    column_ = sheetColumn(locText(u"child_style_sessions"_s, u"add_manual_session"_s), 20);
    setEscapeAction([this] { closeWith(); });

    if (dependencies_.isManager)
        subscriptions_.add(dependencies_.isManager([this](const std::optional<bool>& manager) {
            // An unknown role is treated as not managing, so the manager's fields stay hidden
            // until the source says otherwise.
            isManager_ = manager.value_or(false);
            rebuild();
        }));
    if (dependencies_.selectedAvatar)
        subscriptions_.add(dependencies_.selectedAvatar([this](const std::optional<Avatar>& avatar) {
            selectedAvatar_ = avatar;
            rebuild();
        }));
    if (dependencies_.modes)
        subscriptions_.add(dependencies_.modes([this](const std::optional<std::vector<Profile>>& modes) {
            // No list yet: an earlier one is kept, and before the first one the member stays
            // empty. The devices and avatars handlers follow the same rule.
            if (!modes) return;
            modes_ = *modes;
            rebuild();
        }));
    if (dependencies_.devices)
        subscriptions_.add(dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            if (!devices) return;
            // Someone else's device first: a session on it has no device id.
            Device other;
            other.id = QString();
            other.name = locText(u"page_splash"_s, u"other"_s);
            std::vector<Device> list{other};
            list.insert(list.end(), devices->begin(), devices->end());
            devices_ = std::move(list);
            // Preselects the entry for another device, whose id is an empty string. The optional
            // then holds a value, which is what canSave() asks for. Later lists leave the choice
            // alone.
            if (!deviceId_) deviceId_ = devices_->front().id;
            rebuild();
        }));
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            if (!avatars) return;
            avatars_ = *avatars;
            // The default is chosen once: the child the dialog was opened for, else the first in
            // the list. With an empty list it stays unset, and the next delivery tries again.
            if (!avatarId_) {
                if (argumentAvatarId_)
                    avatarId_ = argumentAvatarId_;
                else if (!avatars_->empty())
                    avatarId_ = avatars_->front().id;
            }
            rebuild();
        }));
    // Gives the dialog content even if none of the sources has answered yet.
    rebuild();
}

// The handlers use this and its members, so they must be disconnected before any member is
// destroyed.
AddManualSessionDialog::~AddManualSessionDialog() { subscriptions_.clear(); }

// The popup's result is not handed to the caller; a recorded session is reported through the save
// dependency and the toasts.
void AddManualSessionDialog::open(QWidget* from, std::optional<QString> avatarId, Dependencies dependencies) {
    auto showing =
        PopupStack::showInPopup(from, new AddManualSessionDialog(std::move(avatarId), std::move(dependencies)));
    (void)showing;
}

// Returns a pointer into avatars_, which the next delivery replaces. Use it at once and never keep
// it across a co_await; take the id if it is needed later.
const Avatar* AddManualSessionDialog::chosenAvatar() const {
    if (!avatars_) return nullptr;
    // Someone who does not manage the family records for the member selected here only.
    const std::optional<QString> id =
        isManager_ ? avatarId_ : (selectedAvatar_ ? std::optional(selectedAvatar_->id) : std::nullopt);
    if (!id) return nullptr;
    // An id that is not in the current list, for example after a child was removed, gives null
    // just like no choice at all, and canSave() then refuses.
    for (const Avatar& avatar : *avatars_)
        if (avatar.id == *id) return &avatar;
    return nullptr;
}

// Offers the modes in which the child is registered, as copies in the order of the list. A
// manager's chosen id is used even if the avatar itself is not found. With no child or no modes
// the result is empty.
std::vector<Profile> AddManualSessionDialog::offeredModes() const {
    std::vector<Profile> offered;
    const Avatar* avatar = chosenAvatar();
    const std::optional<QString> id = avatar ? std::optional(avatar->id) : (isManager_ ? avatarId_ : std::nullopt);
    if (!modes_ || !id) return offered;
    for (const Profile& mode : *modes_)
        if (mode.isAvatarRegistered(*id, std::nullopt)) offered.push_back(mode);
    return offered;
}

// The chosen day counts for managers only; everyone else records for the present moment. Without a
// chosen day the clock is read on each call, so two calls may differ: take it once where values
// must match, as formSession() does.
platform::Timestamp AddManualSessionDialog::instant() const {
    if (isManager_ && day_) return *day_;
    return dependencies_.now ? dependencies_.now() : platform::Timestamp();
}

// Reduces the instant to its calendar date, so 09:00 and 17:30 on one date give the same key and
// need one read, while the next date or another child gives a new key.
std::pair<QString, qint64> AddManualSessionDialog::dayKey() const {
    const Avatar* avatar = chosenAvatar();
    const QDate day = TimestampExtensions::toDateTime(instant()).date();
    return {avatar ? avatar->id : QString(), day.toJulianDay()};
}

// Needs a full rebuild because the modes on offer depend on the child. The other choices update
// their own field and leave the rest of the form in place.
void AddManualSessionDialog::chooseAvatar(const QString& id) {
    avatarId_ = id;
    rebuild();
}

void AddManualSessionDialog::chooseMode(const QString& id) {
    modeId_ = id;
    // The field is absent when no child is chosen, and the cast of a null pointer then skips the
    // update. dynamic_cast is used because a class template cannot have Q_OBJECT, which
    // qobject_cast needs.
    if (auto* field = dynamic_cast<InputDropdownField<QString>*>(modeField_.data())) field->setValue(id);
    refreshSave();
}

void AddManualSessionDialog::chooseDevice(const QString& id) {
    deviceId_ = id;
    if (auto* field = dynamic_cast<InputDropdownField<QString>*>(deviceField_.data())) field->setValue(id);
    refreshSave();
}

// A new day changes the key, so the refresh below makes canSave() fetch the sessions of that day.
void AddManualSessionDialog::chooseDay(const platform::Timestamp& day) {
    day_ = day;
    if (auto* field = qobject_cast<DateField*>(dateField_.data())) field->setValue(day);
    refreshSave();
}

// The day's key normally stays the same here, so the warning is worked out again from the sessions
// already held, without another read.
void AddManualSessionDialog::setDuration(qint64 seconds) {
    duration_ = seconds;
    if (durationField_) durationField_->setSeconds(seconds);
    refreshSave();
}

// An emptied field is stored as no note at all. Nothing is refreshed, since the note affects
// neither the tokens nor whether saving is allowed.
void AddManualSessionDialog::setNote(const QString& note) {
    note_ = note.isEmpty() ? std::nullopt : std::optional(note);
}

// More than a query: with a complete form it also starts the day's read or refreshes the warning,
// so it must be called after each change that matters, even when the answer is not used.
bool AddManualSessionDialog::canSave() {
    if (isWaiting()) return false;
    const Avatar* avatar = chosenAvatar();
    // The device only needs to be set; the empty id of another device counts as a choice. A
    // duration of 0 does not pass.
    const bool valid = avatar && deviceId_ && modeId_ && duration_ > 0;
    if (!valid) return false;
    // One read per child and day: an answer for an earlier choice is dropped.
    const auto key = dayKey();
    if (readKey_ != key) {
        readKey_ = key;
        // The sessions of the earlier choice must not be used for the new one, so they go before
        // the read starts.
        daySessions_.reset();
        // Numbers the reads: if the choice changes while read 1 is under way, read 2 starts, and
        // the answer of read 1 finds 2 in the member and is dropped, whichever arrives first.
        const int generation = ++readGeneration_;
        ++dayReads_;
        guarded(this, manualSessionDay(dependencies_.daySessions, avatar->id, instant()),
                [this, generation](std::vector<Session> sessions) {
                    if (generation != readGeneration_) return;
                    daySessions_ = std::move(sessions);
                    refreshWarning();
                });
    } else {
        refreshWarning();
    }
    // Tested last so that the warning is kept up to date during a save. The answer does not wait
    // for the day's read, because save() makes its own.
    return !saving_;
}

// Builds the session from the current choices, for the warning as well as for the write, so both
// show the same tokens for the same day. The day's other sessions are passed in because the tokens
// are worked out against them.
Session AddManualSessionDialog::formSession(const Sessions& daySessions) const {
    // Read once, so that the created and updated times are identical.
    const platform::Timestamp at = instant();
    Session session;
    session.id = sessionId_;
    const Avatar* avatar = chosenAvatar();
    session.avatarId = avatar ? avatar->id : QString();
    session.createdAt = at;
    session.updatedAt = at;
    // Only a manager sees the device field, so for anyone else the preselected device is ignored
    // and the id is left empty.
    session.deviceId = isManager_ ? deviceId_.value_or(QString()) : QString();
    session.profileId = modeId_.value_or(QString());
    session.finished = true;
    session.illegally = false;
    session.illegallyReason = QString();
    session.secondsOffline = double(duration_);
    session.info.note = note_;
    return session.recalculateSpentTokens(avatar, daySessions);
}

// Works only from sessions already fetched; while there are none, or when the session costs no
// tokens, there is no warning. A cost of 1.5 puts "1.50" into the text.
void AddManualSessionDialog::refreshWarning() {
    std::optional<QString> warning;
    if (daySessions_) {
        const Session session = formSession(*daySessions_);
        if (session.timeInTokens > 0)
            warning = StringExtensions::inject(loc(u"deduct_tokens_warning"_s), twoDecimals(session.timeInTokens));
    }
    // Skips the label when the text is the same, which is common as this runs on nearly every
    // change.
    if (warning == warning_) return;
    warning_ = warning;
    // The text is kept in the member as well, so a form built later starts with the current
    // warning.
    if (warningLabel_) {
        warningLabel_->setText(warning_.value_or(QString()));
        warningLabel_->setVisible(bool(warning_));
    }
}

// canSave() is called before the button is looked at, since its read and warning are wanted even
// while no button exists.
void AddManualSessionDialog::refreshSave() {
    const bool enabled = canSave();
    if (save_) save_->setEnabled(enabled);
}

void AddManualSessionDialog::rebuild() {
    // The old content may be the sender of the very signal being handled, as when the child
    // dropdown calls chooseAvatar(). It is therefore taken out and hidden now but deleted only
    // once control is back in the event loop.
    if (content_) {
        column_->removeWidget(content_);
        content_->hide();
        // Gone at once for anyone looking its parts up by their ids.
        content_->setObjectName(QString());
        for (QObject* part : content_->findChildren<QObject*>()) part->setObjectName(QString());
        content_->deleteLater();
    }
    QWidget* content = nullptr;
    if (isWaiting()) {
        // A source that has answered is listed by its name, one that has not as an empty entry.
        content = new WaitingScreen({.waitingClass = u"AddManualSessionDialog"_s,
                                     .awaited = {modes_ ? std::optional(u"modes"_s) : std::nullopt,
                                                 devices_ ? std::optional(u"devices"_s) : std::nullopt,
                                                 avatars_ ? std::optional(u"avatars"_s) : std::nullopt},
                                     .background = DesktopBackgroundType::TRANSPARENT},
                                    this);
        content->setMinimumHeight(160);
    } else {
        content = body();
    }
    content_ = content;
    column_->addWidget(content, 1);
    content->show();
    // Comes after the new content is in place, because the new save button has to get its state
    // from the choices already made.
    refreshSave();
    updateGeometry();
}

// Builds the form from the members, so earlier choices reappear after a rebuild. It dereferences
// the avatars and, for a manager, the devices without checking, so it may be called only once they
// have arrived; rebuild() tests isWaiting() first.
QWidget* AddManualSessionDialog::body() {
    auto* holder = new QWidget(this);
    holder->setObjectName(u"tid_add_manual_session_form"_s);
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(holder);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 8);
    column->setSpacing(12);

    column->addWidget(new MarkdownText(loc(u"help_add_Session"_s), {.textStyle = {.fontSize = 13}}, form));

    QWidget* first = nullptr;
    if (isManager_) {
        std::vector<QString> ids;
        for (const Avatar& avatar : *avatars_) ids.push_back(avatar.id);
        auto* users = new InputDropdownField<QString>({.label = loc(u"session_avatar"_s),
                                                       .items = ids,
                                                       .value = avatarId_,
                                                       .onChanged = [this](const QString& id) { chooseAvatar(id); },
                                                       .itemLabel =
                                                           [this](const QString& id) {
                                                               for (const Avatar& avatar : *avatars_)
                                                                   if (avatar.id == id) return avatar.name;
                                                               return QString();
                                                           },
                                                       .id = fieldId(u"session_avatar"_s)},
                                                      form);
        column->addWidget(users);
        first = users;
    }
    // Modes are offered per child, so without a known child the field is left out altogether.
    if (chosenAvatar()) {
        const std::vector<Profile> offered = offeredModes();
        std::vector<QString> ids;
        std::optional<QString> shown;
        for (const Profile& mode : offered) {
            const QString id = mode.id.value_or(QString());
            // A mode without an id could not be stored in the session, so it is not listed.
            if (id.isEmpty()) continue;
            ids.push_back(id);
            // Preselects the earlier choice only if this child is offered it; otherwise the field
            // starts empty.
            if (modeId_ && id == *modeId_) shown = id;
        }
        // The label function keeps its own copy of the offered modes, because the local list is
        // gone by the time the dropdown asks for a name.
        auto* modes = new InputDropdownField<QString>({.label = loc(u"session_profile"_s),
                                                       .items = ids,
                                                       .value = shown,
                                                       .onChanged = [this](const QString& id) { chooseMode(id); },
                                                       .itemLabel =
                                                           [offered](const QString& id) {
                                                               for (const Profile& mode : offered)
                                                                   if (mode.id == id) return mode.displayName();
                                                               return QString();
                                                           },
                                                       .id = fieldId(u"session_profile"_s)},
                                                      form);
        column->addWidget(modes);
        modeField_ = modes;
        if (!first) first = modes;
    }
    // Device and date are for managers only, matching instant() and formSession(), which ignore
    // both for anyone else.
    if (isManager_) {
        std::vector<QString> ids;
        for (const Device& device : *devices_) ids.push_back(device.id);
        auto* devices = new InputDropdownField<QString>({.label = loc(u"session_device"_s),
                                                         .items = ids,
                                                         .value = deviceId_,
                                                         .onChanged = [this](const QString& id) { chooseDevice(id); },
                                                         .itemLabel =
                                                             [this](const QString& id) {
                                                                 for (const Device& device : *devices_)
                                                                     if (device.id == id) return device.name;
                                                                 return QString();
                                                             },
                                                         .id = fieldId(u"session_device"_s)},
                                                        form);
        column->addWidget(devices);
        deviceField_ = devices;

        const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
        const QDateTime local = TimestampExtensions::toDateTime(now);
        // Midnight at the start of the local date: at 15:40 the field shows today from 00:00. This
        // is only the value displayed; until a day is picked, instant() keeps using the clock.
        const platform::Timestamp today = platform::Timestamp::fromMillisecondsSinceEpoch(
            QDateTime(local.date(), QTime(0, 0), local.timeZone()).toMSecsSinceEpoch());
        // The earliest date is 86,400 seconds, one day, before now and the latest is now, so a
        // session can be recorded for yesterday or today.
        auto* date = new DateField(dependencies_.fields,
                                   {.id = fieldId(u"session_date"_s),
                                    .label = loc(u"session_date"_s),
                                    .onChanged = [this](const platform::Timestamp& day) { chooseDay(day); },
                                    .value = day_.value_or(today),
                                    .firstDate = platform::Timestamp{now.seconds - 86'400, now.nanoseconds},
                                    .lastDate = now},
                                   form);
        date->setObjectName(fieldId(u"session_date"_s));
        column->addWidget(date);
        dateField_ = date;
    }
    auto* duration = new DurationField({.label = loc(u"session_duration"_s),
                                        .onChanged = [this](qint64 seconds) { setDuration(seconds); },
                                        .seconds = duration_},
                                       form);
    duration->setObjectName(u"tid_"_s + fieldId(u"session_duration"_s));
    column->addWidget(duration);
    durationField_ = duration;

    // Made even when there is no warning, only hidden, so that refreshWarning() can show it later
    // without rebuilding the form under the user's hands.
    auto* warning = new QLabel(warning_.value_or(QString()), form);
    warning->setObjectName(u"tid_manual_session_warning"_s);
    warning->setWordWrap(true);
    warning->setFont(KitFonts::regular(12));
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, KitColors::kSessionIllegal);
    warning->setPalette(palette);
    warning->setVisible(bool(warning_));
    warningLabel_ = warning;
    column->addWidget(warning);

    column->addWidget(new InputField({.id = fieldId(u"session_note"_s),
                                      .label = loc(u"session_note"_s),
                                      .initialValue = note_.value_or(QString()),
                                      .onChanged = [this](const QString& text) { setNote(text); }},
                                     form));
    column->addStretch(1);
    scroll->setWidget(form);
    // A form 350 high gets its full height, while one of 900 is held to a minimum of 480 and
    // scrolls.
    scroll->setMinimumHeight(std::min(form->sizeHint().height(), 480));
    outer->addWidget(scroll, 1);

    // The button row belongs to the outer layout, not to the scrolled form, so it stays visible
    // while the fields scroll.
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 8, 24, 16);
    buttons->addStretch(1);
    save_ = new ProgressButton({.testId = u"tid_dialog_save"_s,
                                .onPressedAsync = [this] { return save(); },
                                .style = ButtonStyles::PRIMARY(),
                                .text = DialogTexts::save(),
                                .width = 160,
                                .tooltip = DialogTexts::save()},
                               holder);
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    setSubmitButton(save_);
    // Stays null when the user is no manager and has no known child, because neither dropdown was
    // built.
    if (first) setFirstField(first);
    return holder;
}

// The inner call fills in the duration and its result becomes the template for the outer one,
// which fills in the tokens, so the translated message has to take them in that order.
MobileConfirmDialog* AddManualSessionDialog::confirmation(const Session& session) {
    return new MobileConfirmDialog(
        {.title = loc(u"confirm_session_title"_s),
         .message = StringExtensions::inject(
             StringExtensions::inject(loc(u"confirm_session_message"_s),
                                      IntExtensions::formatSecondsToHm(qint64(session.secondsOffline))),
             twoDecimals(session.timeInTokens)),
         .submitType = ConfirmDialogSubmitType::YES_DELAY,
         .delaySeconds = kConfirmDelaySeconds});
}

QCoro::Task<void> AddManualSessionDialog::save() {
    // Stops a second press during a save and checks the form again, as the choices may have
    // changed since the button was enabled.
    if (saving_ || !canSave()) co_return;
    const Avatar* avatar = chosenAvatar();
    if (!avatar) co_return;
    // Set before the refresh, which is what makes canSave() answer no and disables the button.
    saving_ = true;
    refreshSave();
    // The dialog can be destroyed during any of the waits below. After each co_await this pointer
    // is checked before a member is used, and any wait added here needs the same check.
    QPointer<AddManualSessionDialog> self(this);
    // Makes the form usable again after a refusal or a failed write. It touches members, so it may
    // run only after self has been checked.
    const auto done = [&] {
        saving_ = false;
        refreshSave();
    };
    // The day's sessions afresh: others may have been recorded since the warning.
    auto reading = manualSessionDay(dependencies_.daySessions, avatar->id, instant());
    const std::vector<Session> sessions = co_await std::move(reading);
    if (!self) co_return;
    const Session session = formSession(sessions);
    // A long session or one that costs tokens has to be confirmed; a length of exactly
    // kConfirmFromSeconds already counts as long. A shorter one that costs nothing is written
    // straight away.
    if (session.secondsOffline >= double(kConfirmFromSeconds) || session.timeInTokens > 0) {
        MobileConfirmDialog* confirm = confirmation(session);
        auto asking = MobileConfirmDialog::showConfirmDialog(this, confirm, {});
        const bool confirmed = co_await std::move(asking);
        if (!self) co_return;
        // Declining stores nothing and returns to the form with all entries kept.
        if (!confirmed) co_return done();
    }
    auto writing = manualSessionWrite(dependencies_.save, session);
    const bool stored = co_await std::move(writing);
    if (!self) co_return;
    // The form stays open after a failed write, and the next attempt sends the same session id.
    if (!stored) {
        if (dependencies_.showToast) dependencies_.showToast(loc(u"session_not_saved"_s), ToastType::ERROR);
        co_return done();
    }
    if (dependencies_.showToast) dependencies_.showToast(loc(u"session_created_toast"_s), ToastType::SUCCESS);
    // saving_ is left set on this path, so the button cannot start another write while the dialog
    // closes.
    closeWith(QVariant(true));
}
