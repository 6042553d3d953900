/*
 * Shows the tags of one activity in a sheet and edits them on a working copy. refresh() is the
 * hub: the manager flag and the selected avatar both feed it, it works out whether the viewer may
 * edit, and it rebuilds the tags control when that answer changes. Each added or removed tag goes
 * through onTagsChanged() into the working copy, which apply() hands back through closeWith() and
 * open() unpacks for its caller. Suggestions load on their own and are merged in when they arrive.
 */
#include "app/dialogs/activity/manage_activity_tags_dialog.h"

#include "app/constants/app_constants.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/theme/button_styles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

QVariantList tagsDialogVariants(const QStringList& texts) {
    QVariantList list;
    list.reserve(texts.size());
    for (const QString& text : texts) list.append(text);
    return list;
}

QStringList tagsDialogTexts(const QVariantList& tags) {
    QStringList list;
    list.reserve(tags.size());
    for (const QVariant& tag : tags) list.append(tag.toString());
    return list;
}

}  // namespace

ManageActivityTagsDialog::ManageActivityTagsDialog(Dependencies dependencies, Activity activity, QWidget* parent)
    : DialogFrame(parent), dependencies_(std::move(dependencies)), activity_(std::move(activity)) {
    setObjectName(u"tid_manage_tags_dialog"_s);
    QVBoxLayout* column = sheetColumn(locText(u"manage_tags_view"_s, u"title"_s), 24, u"manage_tags_close"_s);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"tid_manage_tags_scroll"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(24, 16, 24, 8);
    body_->addStretch(1);
    scroll_->setWidget(content);
    column->addWidget(scroll_, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(24, 24, 24, 24);
    bar->setSpacing(8);
    bar->addWidget(dialogButton(
        u"global::cancel"_s, DialogTexts::cancel(), ButtonStyles::SECONDARY(), [this] { closeWith(); }, this));
    apply_ = dialogButton(
        u"global::apply"_s, locText(u"global"_s, u"apply"_s), ButtonStyles::PRIMARY(), [this] { apply(); }, this);
    bar->addWidget(apply_);
    column->addLayout(bar);
    // Esc gives the same empty answer as Cancel, so open() returns nothing and the edited copy is
    // dropped.
    setEscapeAction([this] { closeWith(); });

    if (dependencies_.facts.isManager)
        subscriptions_.add(dependencies_.facts.isManager([this](const std::optional<bool>& manager) {
            manager_ = manager.value_or(false);
            refresh();
        }));
    if (dependencies_.selectedAvatar)
        subscriptions_.add(dependencies_.selectedAvatar([this](const std::optional<Avatar>& avatar) {
            avatar_ = avatar;
            refresh();
        }));
    // Needed even when neither source exists or has spoken yet: shownReadOnly_ starts empty, so
    // this call or an earlier one from a source is sure to build the tags control.
    refresh();

    if (dependencies_.suggestionTags)
        guarded(this, dependencies_.suggestionTags(), [this](const QStringList& found) {
            // Repeats are dropped and the first place of a tag is kept: a, b, a gives a, b. The
            // merged list stays in suggestions_, so a control rebuilt later starts with it too.
            for (const QString& tag : found)
                if (!suggestions_.contains(tag)) suggestions_.append(tag);
            if (tags_) tags_->setSuggestions(tagsDialogVariants(suggestions_));
        });
}

// The callbacks capture this, so they are let go before the members they write to are destroyed.
ManageActivityTagsDialog::~ManageActivityTagsDialog() { subscriptions_.clear(); }

QCoro::Task<std::optional<Activity>> ManageActivityTagsDialog::open(QWidget* from, Dependencies dependencies,
                                                                    Activity activity) {
    auto* dialog = new ManageActivityTagsDialog(std::move(dependencies), std::move(activity));
    auto showing = PopupStack::showInModalBottomSheet(from, dialog);
    const BlurredPopup::Result result = co_await std::move(showing);
    std::optional<Activity> answer;
    // Closing without Apply leaves the result empty, and answer then stays empty as well.
    if (result && result->canConvert<Activity>()) answer = result->value<Activity>();
    co_return answer;
}

bool ManageActivityTagsDialog::readOnly() const {
    return activity_.readOnlyProperty(manager_, avatar_ ? std::optional<QString>(avatar_->id) : std::nullopt);
}

QWidget* ManageActivityTagsDialog::applyButton() const { return apply_; }

void ManageActivityTagsDialog::refresh() {
    const bool locked = readOnly();
    // Compared with what is on screen, so a new avatar that leaves the lock as it was keeps the
    // control, along with text typed but not yet taken.
    if (shownReadOnly_ != locked) rebuildTags(locked);
    apply_->setVisible(!locked);
    apply_->setEnabled(!locked);
    setSubmitButton(locked ? nullptr : apply_);
}

void ManageActivityTagsDialog::rebuildTags(bool locked) {
    shownReadOnly_ = locked;
    // Only the viewer's facts rebuild it, never a call from inside the control. The old
    // one is let go first: its input sends events while it is destroyed.
    input_ = nullptr;
    // tags_ is already null while the old control is being destroyed, so code reached from its
    // events finds no control instead of one half gone.
    delete std::exchange(tags_, nullptr);
    TagsSuggest::Options options{
        .alignment = Qt::AlignLeft,
        .allowAddNewOne = true,
        .onTagAdded = [this](const QVariant&, const QVariantList& tags) { onTagsChanged(tagsDialogTexts(tags)); },
        .onTagSubmitted = [](const QString& typed) { return QVariant(typed); },
        .placeholder = locText(u"global"_s, u"enter_tag"_s),
        .readOnly = locked,
    };
    // Read-only, the chips cannot be removed.
    if (!locked)
        options.onTagRemoved = [this](const QVariant&, const QVariantList& tags) {
            onTagsChanged(tagsDialogTexts(tags));
        };
    // The chips come from the working copy, so tags chosen before a change of viewer survive the
    // rebuild.
    tags_ = new TagsSuggest([](const QVariant& tag) { return tag.toString(); }, tagsDialogVariants(suggestions_),
                            tagsDialogVariants(activity_.tags), std::move(options));
    tags_->setObjectName(u"tid_manage_tags_suggest"_s);
    // Position 0 keeps the control above the stretch that was added in the constructor.
    body_->insertWidget(0, tags_);
    // Enter in the input takes the typed tag; it does not apply the dialog.
    input_ = tags_->input();
    if (input_) {
        input_->installEventFilter(this);
        setFirstField(input_);
    }
}

void ManageActivityTagsDialog::onTagsChanged(const QStringList& tags) {
    activity_ = activity_.copyWith({.id = activity_.id, .tags = tags});
    // A chosen tag takes the focus from the input; it comes back there, so the keys
    // (another tag, Esc, Enter) still reach the dialog.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // By the time this queued call runs, a rebuild may have removed the input, hence the
            // check. With no focused widget at all the input takes the focus; a focus elsewhere
            // inside the dialog is left alone.
            if (input_ && !isAncestorOf(QApplication::focusWidget())) input_->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void ManageActivityTagsDialog::apply() {
    // Asked again here because apply() is public and can be called without the button.
    if (readOnly()) return;
    closeWith(QVariant::fromValue(activity_));
}

bool ManageActivityTagsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (input_ && watched == input_.data() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !input_->text().isEmpty()) {
            // The control hears the line edit's own signal, and returning true stops the key press
            // before it can reach the dialog's submit button. With an empty input the key takes
            // the normal path.
            Q_EMIT input_->returnPressed();
            return true;
        }
    }
    return DialogFrame::eventFilter(watched, event);
}

void ManageActivityTagsDialog::showEvent(QShowEvent* event) {
    DialogFrame::showEvent(event);
    // Set at each show because open() creates the dialog without a parent, so the window that
    // limits its height is not known in the constructor.
    scroll_->setMaximumHeight(int(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(double(windowHeight()))));
}
