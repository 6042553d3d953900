/*
 * Builds the form for one release notification on top of a store that owns the record and the
 * platform's release notes. Platform, version, build and the force-update box report to the store
 * as they change, while the address and the groups are handed over only during `save`. The store's
 * signals lead back to `refreshChoices`, which rebuilds or reselects the version and build fields.
 * `save` lets the store look up the matching note, then closes with the store's record, and `open`
 * unpacks that for the caller.
 */
#include "app/dialogs/release/release_notification_dialog.h"

#include "app/constants/dialog_title.h"
#include "app/constants/field_placeholder.h"
#include "app/utils/error_messages.h"
#include "app/utils/loc_key.h"
#include "app/utils/platforms.h"
#include "app/utils/validators.h"
#include "app/widget/fields/checkbox_field.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The platforms a notification is for: every release platform but "All platforms".
std::vector<qint64> releaseNotificationPlatforms() {
    std::vector<qint64> ids;
    for (const Platforms::Row& row : Platforms::rows)
        if (row.id != 0) ids.push_back(row.id);
    return ids;
}

// A field that cannot be chosen yet: the platform has no release notes.
QWidget* releaseNotificationNoChoice(const QString& id, const QString& label, QWidget* parent) {
    auto* field = new InputField({.id = id, .label = label, .hint = ErrorMessages::NO_VERSIONS()}, parent);
    field->setEnabled(false);
    return field;
}

// Puts `fresh` where `slot` was in `column`; the old widget goes once its event ends (a
// drop-down may be replaced from its own change).
void releaseNotificationReplace(QVBoxLayout* column, QPointer<QWidget>& slot, QWidget* fresh, int index) {
    // The slot is empty on the first call, when there is nothing to take out and the new widget is
    // just inserted.
    if (slot) {
        column->removeWidget(slot);
        // Taking a widget out of a layout does not hide it, and deferred deletion keeps it alive
        // for a while, so without this the old field would stay visible beside the new one.
        slot->hide();
        slot->deleteLater();
    }
    column->insertWidget(index, fresh);
    slot = fresh;
}

}  // namespace

// Creates the body first, so that the private constructor can pass the same widget to the base
// class and keep it in `body_`.
ReleaseNotificationDialog::ReleaseNotificationDialog(Dependencies dependencies, ReleaseNotification notification,
                                                     QWidget* parent)
    : ReleaseNotificationDialog(std::move(dependencies), std::move(notification), parent, new QWidget) {}

// The title reads `notification.id` before the record is moved into the store in the constructor's
// body. `dependencies.notes` is dereferenced there, so it must not be null. The handlers use
// `store_`, which is still null while the base class is being built, and so they must not run
// until the store has been set.
ReleaseNotificationDialog::ReleaseNotificationDialog(Dependencies dependencies, ReleaseNotification notification,
                                                     QWidget* parent, QWidget* body)
    : BasicDialogHeadlessNew(body,
                             {.title = notification.id ? DialogTitle::RELEASE_NOTIFICATION_EDIT()
                                                       : DialogTitle::RELEASE_NOTIFICATION_ADD(),
                              .onSave = [this]() { return save(); },
                              .onValidate = [this] { return InputField::validateForm(body_); }},
                             parent),
      dependencies_(std::move(dependencies)),
      body_(body) {
    setObjectName(u"tid_release_notification_dialog"_s);
    setPreferredWidth(560);
    // The store is a child of the dialog and is deleted with it. It subscribes to the notes in its
    // own constructor, before the signals are connected below; the direct call of `refreshChoices`
    // at the end picks up whatever has arrived by then.
    store_ = new ReleaseNotificationDialogStore(*dependencies_.notes, std::move(notification), this);
    // This refers to the store's live record, not to a copy, so the fields below start from what
    // the store holds now.
    const ReleaseNotification& opened = store_->releaseNotification();

    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(4);

    const std::vector<qint64> platforms = releaseNotificationPlatforms();
    // An id that is not in the list selects nothing, and the store's record stays as it is until a
    // platform is picked.
    const bool listed = std::find(platforms.begin(), platforms.end(), opened.platformId) != platforms.end();
    auto* platform = new InputDropdownField<qint64>(
        {.label = locText(u"app_constants"_s, u"platform"_s),
         .items = platforms,
         .value = listed ? std::optional<qint64>(opened.platformId) : std::nullopt,
         .onChanged = [this](const qint64& id) { store_->onChangedPlatformId(QString::number(id)); },
         .itemLabel = [](const qint64& id) { return releasePlatformName(id); },
         .id = u"tid_release_notification_platform"_s},
        body);
    platform->setAccessibleName(locText(u"app_constants"_s, u"platform"_s));
    column->addWidget(platform);

    // Version and build have a container of their own, so their layout positions stay 0 and 1
    // whatever stands above or below them.
    auto* choices = new QWidget(body);
    choices_ = new QVBoxLayout(choices);
    choices_->setContentsMargins(0, 0, 0, 0);
    choices_->setSpacing(4);
    column->addWidget(choices);

    // There is no change handler here: the store keeps the earlier address until `save` has
    // checked the form and handed the text over. The groups field below works the same way.
    auto* buildUrl = new InputField({.id = u"global::build_url"_s,
                                     .label = FieldPlaceholder::BUILD_URL(),
                                     .initialValue = opened.buildUrl,
                                     .onFieldSubmitted = [this](const QString&) { submit(); },
                                     .validator = [](const std::optional<QString>& text) {
                                         return buildUrlError(text.value_or(QString()));
                                     },
                                     .maxLength = 2000,
                                     .inputMethodHints = Qt::ImhUrlCharactersOnly},
                                    body);
    buildUrl->setObjectName(u"tid_release_notification_build_url"_s);
    buildUrl_ = buildUrl;
    column->addWidget(buildUrl);

    auto* forceRow = new QWidget(body);
    auto* forceLayout = new QHBoxLayout(forceRow);
    forceLayout->setContentsMargins(0, 0, 0, 8);
    // Ticking the box here does not alter the record. A notification opened with a force-update
    // version keeps that version unless the box is toggled, because only the toggle reaches the
    // store.
    auto* force = new CheckboxField({.value = forceUpdateShown(opened),
                                     .onChanged = [this](bool on) { store_->onChangedForceUpdate(on); }},
                                    forceRow);
    force->setObjectName(u"tid_release_notification_force_update"_s);
    // A fixed English text: the box is for staff only.
    force->setAccessibleName(u"Force update"_s);
    forceUpdate_ = force;
    auto* forceLabel = new QLabel(u"Force update"_s, forceRow);
    forceLabel->setFont(KitFonts::regular(14));
    forceLabel->setBuddy(force);
    forceLayout->addWidget(force);
    forceLayout->addWidget(forceLabel);
    forceLayout->addStretch(1);
    column->addWidget(forceRow);

    // The groups are joined with the same comma on which the store splits them: "alpha" and "beta"
    // show as "alpha,beta".
    auto* groups = new InputField({.id = u"page_settings::release_groups"_s,
                                   .label = locText(u"page_settings"_s, u"release_groups"_s),
                                   .initialValue = opened.releaseGroup.join(u','),
                                   .onFieldSubmitted = [this](const QString&) { submit(); },
                                   .validator = [](const std::optional<QString>& text) {
                                       return releaseGroupError(text.value_or(QString()));
                                   },
                                   .maxLength = 1000},
                                  body);
    groups->setObjectName(u"tid_release_notification_release_groups"_s);
    releaseGroup_ = groups;
    column->addWidget(groups);
    column->addStretch(1);
    setFirstField(platform);

    connect(store_, &ReleaseNotificationDialogStore::listOfReleaseNoteChanged, this,
            &ReleaseNotificationDialog::refreshChoices);
    // One action can emit both signals, and more than once. A platform change, for example, first
    // reports the reset record, then the emptied list, and later the new notes. `refreshChoices`
    // therefore has to cope with being run repeatedly and at each of these stages.
    connect(store_, &ReleaseNotificationDialogStore::releaseNotificationChanged, this,
            &ReleaseNotificationDialog::refreshChoices);
    // Creates the first pair of fields; `version_` is still empty, which counts as a change of
    // kind.
    refreshChoices();
}

// The store is a child object, so it outlives this class's members and is deleted only by the base
// destructor.
ReleaseNotificationDialog::~ReleaseNotificationDialog() {
    // The store's signals end here, before the fields they would touch go.
    if (store_) store_->disconnect(this);
}

// Compares what the store offers with what was last shown. A field is replaced when its items or
// its kind changed; otherwise only its selection is moved, so the widget in use stays in place.
void ReleaseNotificationDialog::refreshChoices() {
    const bool have = !store_->listOfReleaseNote().empty();
    const ReleaseNotification& chosen = store_->releaseNotification();
    const QStringList versions = have ? store_->versions() : QStringList();
    const std::vector<qint64> builds = have ? store_->buildsOfVersion() : std::vector<qint64>();
    // Worked out once, before either field is replaced, so that both switch between drop-down and
    // disabled field in the same pass. The item lists alone would not show every switch: notes may
    // exist while no build matches the chosen version, and the build list is then as empty as
    // before.
    const bool newKind = have != choicesShown_ || !version_;
    if (newKind || versions != shownVersions_) {
        QWidget* fresh = nullptr;
        if (have)
            fresh = new InputDropdownField<QString>(
                {.label = FieldPlaceholder::VERSION(),
                 .items = std::vector<QString>(versions.begin(), versions.end()),
                 .value = versions.contains(chosen.buildVersion) ? std::optional<QString>(chosen.buildVersion)
                                                                 : std::nullopt,
                 .onChanged = [this](const QString& version) { store_->onChangedVersion(version); },
                 .itemLabel = [](const QString& version) { return version; },
                 .id = u"tid_release_notification_version"_s},
                choices_->parentWidget());
        else
            fresh = releaseNotificationNoChoice(u"tid_release_notification_version"_s, FieldPlaceholder::VERSION(),
                                                choices_->parentWidget());
        fresh->setObjectName(u"tid_release_notification_version"_s);
        releaseNotificationReplace(choices_, version_, fresh, 0);
        shownVersions_ = versions;
    } else if (auto* dropdown = dynamic_cast<InputDropdownField<QString>*>(version_.data())) {
        // The items are unchanged, so only the selection follows the store. After a platform
        // change the version is reset while the old notes are still listed, and the selection is
        // cleared here for that moment. The cast gives null for the disabled field, which has
        // nothing to select.
        dropdown->setValue(versions.contains(chosen.buildVersion) ? std::optional<QString>(chosen.buildVersion)
                                                                  : std::nullopt);
    }
    if (newKind || builds != shownBuilds_ || !build_) {
        QWidget* fresh = nullptr;
        // A build outside the list is not shown as chosen: with builds 10 and 12 and a record
        // holding 11, the drop-down starts without a selection.
        const bool held = std::find(builds.begin(), builds.end(), chosen.build) != builds.end();
        if (have)
            fresh = new InputDropdownField<qint64>(
                {.label = FieldPlaceholder::BUILD_NUMBER(),
                 .items = builds,
                 .value = held ? std::optional<qint64>(chosen.build) : std::nullopt,
                 .onChanged = [this](const qint64& build) { store_->onChangedBuild(QString::number(build)); },
                 .itemLabel = [](const qint64& build) { return QString::number(build); },
                 .id = u"tid_release_notification_build"_s},
                choices_->parentWidget());
        else
            fresh = releaseNotificationNoChoice(u"tid_release_notification_build"_s, FieldPlaceholder::BUILD_NUMBER(),
                                                choices_->parentWidget());
        fresh->setObjectName(u"tid_release_notification_build"_s);
        // Position 1 relies on the version field having been inserted at 0 earlier in this method.
        releaseNotificationReplace(choices_, build_, fresh, 1);
        shownBuilds_ = builds;
    } else if (auto* dropdown = dynamic_cast<InputDropdownField<qint64>*>(build_.data())) {
        const bool held = std::find(builds.begin(), builds.end(), chosen.build) != builds.end();
        dropdown->setValue(held ? std::optional<qint64>(chosen.build) : std::nullopt);
    }
    // Stored last, because `newKind` above compares against the previous state.
    choicesShown_ = have;
}

QCoro::Task<bool> ReleaseNotificationDialog::save() {
    // The coroutine can outlive the dialog, so its members may be used after the wait only once
    // this pointer has been checked.
    const QPointer<ReleaseNotificationDialog> self(this);
    // The store calls this function before its first suspension, so the dialog still exists when
    // it runs. The form is checked here as well as in `onValidate`, because `save` is public and
    // can be called directly. The texts go to the store only after the check passes, so a rejected
    // form leaves the stored address and groups unchanged.
    auto saving = store_->save([this] {
        if (!InputField::validateForm(body_)) return false;
        store_->onSavedBuildUrl(buildUrl_->text());
        store_->onSavedReleaseGroup(releaseGroup_->text());
        return true;
    });
    const ReleaseNotificationDialogStore::SaveOutcome outcome = co_await std::move(saving);
    // This check must come before the outcome is read: the store also answers `LookupFailed` when
    // it was destroyed during the lookup, and there is then no dialog left to show a message.
    if (!self) co_return false;
    switch (outcome) {
    case ReleaseNotificationDialogStore::SaveOutcome::Saved:
        // The record is read from the store again, since the lookup may have added the note's id,
        // platform name and items to it.
        self->closeWith(QVariant::fromValue(self->store_->releaseNotification()));
        co_return true;
    case ReleaseNotificationDialogStore::SaveOutcome::LookupFailed:
        // Saving without the note would drop the link: the staff member tries again.
        if (self->dependencies_.showToast)
            self->dependencies_.showToast(locText(u"page_super_admin"_s, u"release_note_lookup_failed"_s),
                                          ToastType::ERROR);
        co_return false;
    // Either the form check failed, which leaves its messages at the fields, or there was no form
    // check to run; no toast is shown.
    case ReleaseNotificationDialogStore::SaveOutcome::Invalid: break;
    }
    co_return false;
}

QCoro::Task<std::optional<ReleaseNotification>> ReleaseNotificationDialog::open(QWidget* from,
                                                                                Dependencies dependencies,
                                                                                ReleaseNotification notification) {
    auto showing =
        PopupStack::showInPopup(from, new ReleaseNotificationDialog(std::move(dependencies), std::move(notification)));
    const BlurredPopup::Result answer = co_await std::move(showing);
    std::optional<ReleaseNotification> result;
    // Closing without an answer, or with a value of another type, gives an empty result.
    if (answer && answer->canConvert<ReleaseNotification>()) result = answer->value<ReleaseNotification>();
    co_return result;
}

std::optional<QString> ReleaseNotificationDialog::buildUrlError(const QString& text) {
    return Validators::urlValidator(ErrorMessages::INVALID_URL(), text);
}

std::optional<QString> ReleaseNotificationDialog::releaseGroupError(const QString& text) {
    return Validators::listOfKeysValidator(ErrorMessages::INVALID_KEYS(), text);
}

bool ReleaseNotificationDialog::forceUpdateShown(const ReleaseNotification& notification) {
    // A record with the version "2.0.0" and the flag off still shows as ticked; the box is clear
    // only when the version is empty and the flag is off.
    return !notification.forceUpdateVersion.isEmpty() || notification.forceUpdate;
}
