#pragma once

#include "app/utils/enum_support.h"
#include "app/widget/dialogs/dialog_frame.h"

#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

class InputField;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// Which of a mode's two domain lists an operation works on.
KESTROVA_ENUM(WebDomainsViewType, BLOCKED, ALLOWED)

// Edits one domain list of a mode on a copy: every typed address is reduced to its bare
// domain, duplicates are refused, and the list is sorted after each add. Apply answers
// the copy (a domain still in the field is added first); Cancel and close answer nothing.
class ManageWebDomainsView : public DialogFrame {
    Q_OBJECT
public:
    // What adding typed text to a list gave: the domain added, or the error text's key.
    struct Added {
        std::optional<QString> domain;
        QString errorKey;
        // Where it went, when the rest of the list kept its order; none after a full sort.
        std::optional<qsizetype> at;
    };

    ManageWebDomainsView(WebDomainsViewType type, QStringList domains, QWidget* parent = nullptr);

    // Shows the editor as a sheet over the window of `from`; the edited list after Apply.
    static QCoro::Task<std::optional<QStringList>> open(QWidget* from, WebDomainsViewType type, QStringList domains);

    // Adds the normalised `typed` to `domains` and sorts them by character codes, unless
    // it is no domain or already there.
    static Added addTo(QStringList& domains, const QString& typed);

    // Adds the field's text; true when a domain was added.
    bool addDomain();
    // Adds pending text, then closes with the list; stays open when that text was refused.
    void apply();
    // Takes the first occurrence of `domain` off the list.
    void removeDomain(const QString& domain);

    const QStringList& domains() const { return domains_; }
    const std::optional<QString>& errorText() const { return error_; }
    QColor mainColor() const;

private:
    void rebuildRows();
    QWidget* makeRow(const QString& domain);
    void showEmptyState();

    WebDomainsViewType type_;
    QStringList domains_;
    std::optional<QString> error_;
    InputField* input_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* empty_ = nullptr;
};
