#pragma once

#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QLineEdit>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class ProgressButton;
class QScrollArea;
class QVBoxLayout;
class TagsSuggest;

// Chooses the tags of an activity (or of a catalogue item, handed over as an activity
// that carries only its tags): the chosen tags as chips and an input that suggests the
// family's tags and the built-in ones and also takes new ones, exactly as typed. It
// writes nothing: Apply closes with the activity carrying the new tags, Cancel, the
// close icon and Esc with nothing. Read-only for the viewer, it shows the chips only,
// without input, removal or Apply.
class ManageActivityTagsDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        AccountFacts facts;                 // whether the signed-in person manages the family
        LiveSource<Avatar> selectedAvatar;  // the viewer; none when no one is chosen
        // The tags to suggest: the family's and the built-in ones.
        std::function<QCoro::Task<QStringList>()> suggestionTags;
    };

    ManageActivityTagsDialog(Dependencies dependencies, Activity activity, QWidget* parent = nullptr);
    ~ManageActivityTagsDialog() override;

    // Shows the dialog in a sheet over the window of `from`: the activity with its new
    // tags after Apply, none otherwise.
    static QCoro::Task<std::optional<Activity>> open(QWidget* from, Dependencies dependencies, Activity activity);

    bool readOnly() const;
    // The working copy: the given activity with the tags chosen so far.
    const Activity& activity() const { return activity_; }
    const QStringList& suggestions() const { return suggestions_; }
    TagsSuggest* tagsSuggest() const { return tags_; }
    QWidget* applyButton() const;
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // Builds the tags control anew for the read-only state.
    void rebuildTags(bool readOnly);
    void onTagsChanged(const QStringList& tags);

    Dependencies dependencies_;
    Activity activity_;
    SubscriptionBag subscriptions_;
    bool manager_ = false;
    std::optional<Avatar> avatar_;
    QStringList suggestions_;
    std::optional<bool> shownReadOnly_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    TagsSuggest* tags_ = nullptr;
    QPointer<QLineEdit> input_;  // the tags control's input, while it has one
    ProgressButton* apply_ = nullptr;
};
