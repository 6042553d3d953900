#pragma once

#include "app/model/account.h"
#include "app/widget/dialogs/basic_dialog_headless.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class InputField;
class QStackedWidget;
class TagsSuggest;

// The staff's edit of one family: its surname (which names the family "<surname>
// family"), its display name and its tags, offered from every family's tags. Save waits
// for the write: a refused one is told in a toast and the dialog stays for another try.
class AccountDialog : public BasicDialogHeadless {
    Q_OBJECT
public:
    struct Dependencies {
        // Every account once, for the tag suggestions; none when the read failed.
        std::function<QCoro::Task<std::optional<std::vector<Account>>>()> accounts;
        // The awaited write of the fields: whether it was stored.
        std::function<QCoro::Task<bool>(QString accountId, platform::ValueMap fields)> update;
        std::function<void(const QString& text, bool isError)> showToast;
    };

    AccountDialog(Dependencies dependencies, Account account, QWidget* parent = nullptr);

    bool suggestionsLoaded() const { return suggestions_.has_value(); }
    const QStringList& chosenTags() const { return tags_; }

private:
    void buildForm();
    QCoro::Task<bool> save();

    Dependencies dependencies_;
    Account account_;
    QStringList tags_;
    std::optional<QStringList> suggestions_;
    QStackedWidget* body_ = nullptr;
    QPointer<InputField> surname_;
    QPointer<InputField> name_;
};
