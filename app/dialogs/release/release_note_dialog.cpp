/*
 * Builds the form for one release note and hands the edited note back through a coroutine. The
 * constructor fills the fields from `note_`, and their change handlers write straight back into
 * it, so `note_` is the single state shared by the form and the save handler. Saving passes
 * `note_` to `closeWith` as a QVariant. `open` waits for that answer and unpacks it. The static
 * text functions hold the parsing and checking rules, so they need no dialog.
 */
#include "app/dialogs/release/release_note_dialog.h"

#include "app/constants/dialog_title.h"
#include "app/constants/field_placeholder.h"
#include "app/utils/error_messages.h"
#include "app/utils/loc_key.h"
#include "app/utils/platforms.h"
#include "app/utils/validators.h"
#include "app/widget/fields/input_dropdown_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/overlay/blurred_popup.h"

#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The platforms a note is for: every release platform but "All platforms".
std::vector<qint64> releaseNoteDialogPlatforms() {
    std::vector<qint64> ids;
    for (const Platforms::Row& row : Platforms::rows)
        if (row.id != 0) ids.push_back(row.id);
    return ids;
}

}  // namespace

// The body widget is created here so that the delegated constructor can give one and the same
// pointer to the base class and to `body_`.
ReleaseNoteDialog::ReleaseNoteDialog(ReleaseNote note, QWidget* parent)
    : ReleaseNoteDialog(std::move(note), parent, new QWidget) {}

// The base is initialised before the members, so the title reads `note.id` while `note` is still
// whole; only afterwards is it moved into `note_`. The handlers capture `this` at a point where
// `note_` and `body_` do not exist yet, so they must not be run before construction has finished.
ReleaseNoteDialog::ReleaseNoteDialog(ReleaseNote note, QWidget* parent, QWidget* body)
    : BasicDialogHeadlessNew(body,
                             {.title = note.id ? DialogTitle::RELEASE_NOTES_EDIT() : DialogTitle::RELEASE_NOTES_ADD(),
                              .onSave = [this]() -> QCoro::Task<bool> {
                                  // `open` reads the answer back as the same type, so the two have
                                  // to change together.
                                  closeWith(QVariant::fromValue(note_));
                                  co_return true;
                              },
                              .onValidate = [this] { return validate(); }},
                             parent),
      note_(std::move(note)),
      body_(body) {
    setObjectName(u"tid_release_note_dialog"_s);
    setPreferredWidth(560);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 0);
    column->setSpacing(4);

    const std::vector<qint64> platforms = releaseNoteDialogPlatforms();
    // A platform id outside the list, such as 0, leaves the drop-down without a selection. `note_`
    // keeps the id it came with until a platform is picked.
    const bool listed = std::find(platforms.begin(), platforms.end(), note_.platformId) != platforms.end();
    auto* platform = new InputDropdownField<qint64>(
        {.items = platforms,
         .value = listed ? std::optional<qint64>(note_.platformId) : std::nullopt,
         .onChanged = [this](const qint64& id) { note_.platformId = id; },
         .itemLabel = [](const qint64& id) { return releasePlatformName(id); },
         .id = u"tid_release_note_platform"_s},
        body);
    platform->setAccessibleName(locText(u"app_constants"_s, u"platform"_s));
    column->addWidget(platform);

    auto* version = new InputField({.id = u"page_super_admin::version"_s,
                                    .label = FieldPlaceholder::VERSION(),
                                    .initialValue = note_.version,
                                    .onChanged = [this](const QString& text) { note_.version = text; },
                                    .onFieldSubmitted = [this](const QString&) { submit(); },
                                    .validator = [](const std::optional<QString>& text) {
                                        // A missing text is checked as an empty one, so
                                        // `versionError` alone decides what a blank field means.
                                        return versionError(text.value_or(QString()));
                                    },
                                    .maxLength = 40},
                                   body);
    version->setObjectName(u"tid_release_note_version"_s);
    column->addWidget(version);
    setFirstField(version->editor());

    // The limit of 18 characters keeps the number inside a signed 64-bit integer:
    // 999999999999999999 is below the maximum of 9223372036854775807.
    auto* build = new InputField({.id = u"global::build_number"_s,
                                  .label = FieldPlaceholder::BUILD_NUMBER(),
                                  .initialValue = QString::number(note_.build),
                                  .onChanged =
                                      [this](const QString& text) {
                                          // A text that is no whole number leaves the build as it was.
                                          if (const auto number = Validators::tryParseInt(text)) note_.build = *number;
                                      },
                                  .onFieldSubmitted = [this](const QString&) { submit(); },
                                  .validator = [](const std::optional<QString>& text) {
                                      // The change handler applies no range check, so it is this
                                      // validator that reports a number below zero.
                                      return buildError(text.value_or(QString()));
                                  },
                                  .maxLength = 18,
                                  .inputMethodHints = Qt::ImhFormattedNumbersOnly},
                                 body);
    build->setObjectName(u"tid_release_note_build"_s);
    column->addWidget(build);

    // The lambda captures the constructor's locals by reference, so it may be called only while
    // the constructor runs. Equal minimum and maximum line counts fix the height of the field.
    const auto textArea = [&](const QString& id, const QString& label, const QString& value, int lines,
                              std::function<void(const QString&)> onChanged) {
        auto* field = new InputField({.id = id,
                                      .label = label,
                                      .initialValue = value,
                                      .onChanged = std::move(onChanged),
                                      .maxLength = 10000,
                                      .minLines = lines,
                                      .maxLines = lines},
                                     body);
        // The last part of the id after an underscore names the widget:
        // "app_constants::release_note_preamble" gives "tid_release_note_preamble".
        field->setObjectName(u"tid_release_note_"_s + id.section(u"_"_s, -1));
        column->addWidget(field);
    };
    textArea(u"app_constants::release_note_preamble"_s, FieldPlaceholder::RELEASE_NOTE_PREAMBLE(), note_.preamble, 2,
             [this](const QString& text) { note_.preamble = text; });
    // The items are shown one per line and split again on each change: "Fix" and "Add" appear as
    // two lines and come back as two items. An item that itself holds a line break comes back as
    // two.
    textArea(u"app_constants::release_note_items"_s, FieldPlaceholder::RELEASE_NOTE_ITEMS(), note_.items.join(u'\n'),
             8, [this](const QString& text) { note_.items = itemsOf(text); });
    textArea(u"app_constants::release_note_postscript"_s, FieldPlaceholder::RELEASE_NOTE_POSTSCRIPT(),
             note_.postscript, 2, [this](const QString& text) { note_.postscript = text; });
    column->addStretch(1);
}

QCoro::Task<std::optional<ReleaseNote>> ReleaseNoteDialog::open(QWidget* from, ReleaseNote note) {
    // The task starts at once, so `from` is used before the first suspension and is not touched
    // after the wait.
    auto showing = PopupStack::showInPopup(from, new ReleaseNoteDialog(std::move(note)));
    const BlurredPopup::Result answer = co_await std::move(showing);
    std::optional<ReleaseNote> result;
    // A dialog closed without an answer, or with a value of another type, gives an empty result.
    if (answer && answer->canConvert<ReleaseNote>()) result = answer->value<ReleaseNote>();
    co_return result;
}

bool ReleaseNoteDialog::validate() { return InputField::validateForm(body_); }

std::optional<QString> ReleaseNoteDialog::versionError(const QString& text) {
    return Validators::versionNumberValidator(ErrorMessages::INVALID_VERSION_NUMBER(), text);
}

std::optional<QString> ReleaseNoteDialog::buildError(const QString& text) {
    // The integer check goes first, so the range check sees only text that has passed it, and one
    // message at most is returned. The lower bound is 0.
    if (auto error = Validators::integerValidator(ErrorMessages::INTEGER(), text)) return error;
    return Validators::minValidator(0, ErrorMessages::INTEGER_ZERO_OR_GREATER(), text);
}

// Only the ends of the whole text are trimmed. "A\n\nB\n" becomes "A", an empty item and "B": the
// last line break goes, but the blank line inside stays as an item.
QStringList ReleaseNoteDialog::itemsOf(const QString& text) { return text.trimmed().split(u'\n'); }
