#pragma once

#include "app/model/activity.h"
#include "app/model/avatar.h"
#include "app/model/check.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/dialogs/dialog_frame.h"
#include "app/widget/live_source.h"
#include "app/widget/subscription_bag.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

// Edits the checklist of one activity: its items in order, each a name and a mark (done,
// not done or not judged yet). Parents write and order the steps; a child, or a parent
// reviewing, marks them. It writes nothing: Save closes with the activity carrying the
// new checklist, Cancel, the close icon and Esc with nothing.
//
// Who may change what follows the activity's read-only rule for the viewer: read-only,
// the items cannot be added, deleted, renamed or moved, but their marks can still be
// set, unless the activity is approved (then nothing changes and there is no Save).
class ManageActivityChecklistDialog : public DialogFrame {
    Q_OBJECT
public:
    struct Dependencies {
        AccountFacts facts;                 // whether the signed-in person manages the family
        LiveSource<Avatar> selectedAvatar;  // the viewer; none when no one is chosen
        std::function<QDateTime()> now;     // the instant a row's key is made from
    };

    ManageActivityChecklistDialog(Dependencies dependencies, Activity activity, QWidget* parent = nullptr);
    ~ManageActivityChecklistDialog() override;

    // Shows the dialog in a sheet over the window of `from`: the activity with its new
    // checklist after Save, none otherwise.
    static QCoro::Task<std::optional<Activity>> open(QWidget* from, Dependencies dependencies, Activity activity);

    bool readOnly() const;
    bool approved() const;
    const std::vector<Check>& rows() const { return rows_; }
    // The row widget of `position`, whose object name is "checklist_text_" and its key.
    QWidget* rowWidget(int position) const;

    // The add row: an empty, unmarked item at the end.
    void addRow();
    void deleteRow(int position);
    // A thumb's tap: its mark, or none when the row had it already.
    void tapThumb(int position, bool up);
    // Takes the row at `from` out and puts it at `to`, counted in the list without it;
    // nothing for an approved activity.
    void moveRow(int from, int to);
    // The activity with the rows as its checklist, in their order, names as typed.
    Activity result() const;
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeRowWidget(const Check& row);
    int positionOf(const QString& rowKey) const;
    qint64 nowMicros() const;
    void refresh();
    // The drag of a row by its handle: where it would land, from the pointer's height in
    // the list.
    int dropPosition(const QString& rowKey, int y) const;
    void showDropMark(std::optional<int> position, const QString& rowKey);

    // The controls of one row, owned by its row widget.
    struct RowParts {
        QPointer<QWidget> row;
        QWidget* handle = nullptr;
        QAbstractButton* up = nullptr;
        QAbstractButton* down = nullptr;
        QAbstractButton* remove = nullptr;
    };

    Dependencies dependencies_;
    Activity activity_;
    SubscriptionBag subscriptions_;
    bool manager_ = false;
    std::optional<Avatar> avatar_;
    std::vector<Check> rows_;
    QHash<QString, RowParts> rowParts_;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* dropMark_ = nullptr;
    QAbstractButton* addRow_ = nullptr;
};
