/*
 * Shows the accounts as a filterable table and runs the staff's actions on them. The constructor
 * puts up a spinner and reads the people; when that read ends, they are grouped by account id and
 * the table is built. From then on each delivery of the accounts stream is joined with that map
 * into rows, which the column callbacks turn into values, text and painting. One list of allowed
 * actions per account feeds the painted icons, the live buttons and their ids. The actions ask
 * first where needed, then write through the dependencies; a refused write is told by a toast.
 */
#include "app/ui/accounts/accounts_view.h"

#include "app/extensions/date_time_extensions.h"
#include "app/extensions/duration_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAccountsPage = u"page_accounts"_s;
// Stands for a missing value in cells and in the CSV. It is also a real filter value: an account
// without a country gives this dash as its country.
const QString kAccountsDash = u"\u2014"_s;

// Texts come from the accounts page unless another page is named, as the actions column and the
// mobile card's tag label do with "filter".
QString accountsText(const QString& key, const QString& page = kAccountsPage) { return locText(page, key); }

// Code points handed to MaterialIcons::glyph by the painted cell and to KsIconButton by the live
// buttons, so both show the same icons.
constexpr char16_t kAccountsEditGlyph = 0xe3c9;
constexpr char16_t kAccountsSuspendGlyph = 0xe149;
constexpr char16_t kAccountsResumeGlyph = 0xe8b3;
constexpr char16_t kAccountsSoftDeleteGlyph = 0xe92e;
constexpr char16_t kAccountsHardDeleteGlyph = 0xe92b;
// Used for the painted icons. It equals what actionButtons asks for: an icon of 18 plus a padding
// of 5 on either side, 18 + 5 + 5 = 28.
constexpr int kAccountsButtonSide = 28;

// The row type must be the one settings() wraps with typed_table::rowsOf. The result is a
// reference into the rows, so whatever is needed after the callback has to be copied, as the row
// tap does with the account id.
const AccountsViewRow& accountsRowAt(const TableRows& rows, int row) {
    return typed_table::rowAt<AccountsViewRow>(rows, row);
}

// One button of a row. `run` is a pointer to member, so the list can be built without a view;
// actionButtons binds it to the view and the account.
struct AccountsAction {
    QString tooltipKey;
    QString idPrefix;
    char16_t glyph;
    QColor color;
    void (AccountsView::*run)(const Account&);
};

// The row's buttons in their order, as its state allows.
std::vector<AccountsAction> accountsActionsOf(const Account& account) {
    // Examples: no suspension time gives edit and suspend; a suspended account gives edit, resume,
    // soft delete and hard delete; one that is also soft deleted gives edit and hard delete.
    std::vector<AccountsAction> actions{
        {u"edit_family_tooltip"_s, u"tid_edit_"_s, kAccountsEditGlyph, KitColors::kStaffEdit, &AccountsView::edit}};
    // Tests whether a suspension time is set, not whether it has passed: a time still to come
    // already swaps suspend for the other buttons.
    if (!account.suspendedAt)
        actions.push_back(
            {u"suspend"_s, u"tid_suspend_"_s, kAccountsSuspendGlyph, KitColors::kStaffSuspend, &AccountsView::suspend});
    if (account.suspendedAt && !account.softDeletedAt) {
        actions.push_back(
            {u"resume"_s, u"tid_resume_"_s, kAccountsResumeGlyph, KitColors::kStaffResume, &AccountsView::resume});
        actions.push_back({u"soft_delete"_s, u"tid_soft_delete_"_s, kAccountsSoftDeleteGlyph, KitColors::kStaffDelete,
                           &AccountsView::softDelete});
    }
    // Kept apart from the branch above so that a soft-deleted account can still be deleted for
    // good.
    if (account.suspendedAt)
        actions.push_back({u"hard_delete"_s, u"tid_hard_delete_"_s, kAccountsHardDeleteGlyph, KitColors::kStaffDelete,
                           &AccountsView::hardDelete});
    return actions;
}

QString accountsCreatedText(const Account& account) {
    if (!account.createdAt) return kAccountsDash;
    return TZDateTimeExtensions::toFriendlyDate(TimestampExtensions::toDateTime(*account.createdAt));
}

QString accountsLanguage(const Account& account) { return enumName(account.lang).toUpper(); }

// With country "CA" and a language named "en" this gives "CA (EN)"; without a country, the dash
// takes its place. The QString around the sum makes a string of it even where Qt's + yields a
// string builder.
QString accountsCountryText(const Account& account) {
    return QString(account.country.value_or(kAccountsDash) + u" ("_s + accountsLanguage(account) + u')');
}

// Two lines in a cell: the first in the row's type, the second small and quiet.
void accountsPaintTwoLines(QPainter& painter, const QRect& cell, const QString& first, const QString& second) {
    // The painter is shared with the rest of the table, so pen and font are put back at the end.
    painter.save();
    const QRect box = cell.adjusted(8, 4, -8, -4);
    painter.setPen(KitColors::kText);
    painter.setFont(KitFonts::regular(13));
    // Without a second text the first is centred in the whole box. With one, a cell 48 high leaves
    // a box of 40, and each line gets 20.
    const QRect top = second.isEmpty() ? box : QRect(box.left(), box.top(), box.width(), box.height() / 2);
    // The width is measured with the painter's current font, so the font has to be set before the
    // text is shortened; the second line does the same with its smaller one.
    painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(first, Qt::ElideRight, box.width()));
    if (!second.isEmpty()) {
        painter.setFont(KitFonts::regular(11));
        painter.setPen(KitColors::kTextSecondary);
        // QRect::bottom() is top + height - 1, so the second line starts on the last pixel row of
        // the first: offset 19, not 20, in a box of 40.
        painter.drawText(QRect(box.left(), top.bottom(), box.width(), box.height() - top.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(second, Qt::ElideRight, box.width()));
    }
    painter.restore();
}

}  // namespace

// The table is not made here: its rows need the people, so until their read completes the stack
// holds just the spinner and table() returns null.
AccountsView::AccountsView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_accounts_view"_s);
    setAccessibleName(u"AccountsView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    auto* spinner = new QLabel(stack_);
    spinner->setObjectName(u"tid_accounts_spinner"_s);
    spinner->setAccessibleName(u"Loading"_s);
    spinner->setMinimumSize(50, 50);
    spinner->setAlignment(Qt::AlignCenter);
    spinner->setText(u"\u2026"_s);
    stack_->addWidget(spinner);
    layout->addWidget(stack_);
    // The people are read once; a failed read shows every family without people.
    auto reading = dependencies_.allUsers ? dependencies_.allUsers()
                                          : []() -> QCoro::Task<std::optional<std::vector<User>>> { co_return {}; }();
    // Runs for a failed read too: `users` is then empty, the map stays empty, and the table is
    // built all the same.
    guarded(this, std::move(reading), [this](const std::optional<std::vector<User>>& users) {
        QHash<QString, std::vector<Person>> byAccount;
        if (users)
            for (const User& user : *users) {
                // A person without accounts belongs to no row. One with several is reduced to a
                // Person once and copied under each account id.
                if (user.accountsMap.isEmpty()) continue;
                const Person person = Person::of(user);
                for (const auto& entry : user.accountsMap) byAccount[entry.first].push_back(person);
            }
        // Must come before buildTable(): the stream's handler dereferences this optional without a
        // check. It also turns usersLoaded() true, after a failed read as well.
        usersByAccount_ = std::move(byAccount);
        buildTable();
    });
}

QString AccountsView::idOf(const QString& name) {
    QString id = name;
    // Replaces U+0020 alone; other white space stays. The id rests on the name, so two accounts
    // with the same name get the same button ids.
    id.replace(u' ', QChar(0x00A0));
    return id;
}

QStringList AccountsView::buttonIdsOf(const Account& account) {
    QStringList ids;
    // Same list and same prefix-plus-name form as the object names in actionButtons; change both
    // together.
    for (const AccountsAction& action : accountsActionsOf(account)) ids.append(action.idPrefix + idOf(account.name));
    return ids;
}

AccountsView::Person AccountsView::Person::of(const User& user) {
    Person person;
    // Trimming serves the blank test only; the address is kept as it was written.
    if (user.email && !user.email->trimmed().isEmpty()) person.email = *user.email;
    person.name = user.name;
    // Points into the user's metadata, and is null when there is no metadata or no "age" in it.
    const platform::Value* age = user.metadata ? user.metadata->find(u"age") : nullptr;
    // Kept apart from `born` because an age may be there without being an integer: rowOf then
    // still lists the person, with 0.
    person.hasAge = age != nullptr;
    if (age) person.born = age->asInteger();
    return person;
}

// Takes the account by value, so a caller that is done with it can move it in. The year is passed
// in, which keeps the result free of any clock.
AccountsViewRow AccountsView::rowOf(Account account, const std::vector<Person>* people, int currentYear) {
    AccountsViewRow row{std::move(account), kAccountsDash, kAccountsDash};
    // Null means the account id is not in the map; such a row keeps both dashes.
    if (!people || people->empty()) return row;
    QStringList emails;
    QStringList ages;
    for (const Person& person : *people) {
        if (person.email) emails.append(*person.email);
        if (!person.hasAge) continue;
        // `born` holds a year: 2015 with a current year of 2025 gives "Name: 10". An age in
        // another form gives "Name: 0".
        ages.append(person.name + u": "_s + QString::number(person.born ? currentYear - *person.born : 0));
    }
    // Replaces the dash even when none of the people has an address, which leaves an empty text;
    // the ages below keep their dash when there are none.
    row.emails = emails.join(u'\n');
    if (!ages.isEmpty()) row.kidAges = ages.join(u'\n');
    return row;
}

void AccountsView::buildTable() {
    auto* panel = new QWidget(stack_);
    panel->setObjectName(u"tid_accounts_panel"_s);
    // A plain QWidget does not fill its own background by default; with this it paints the
    // palette's window colour set below.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, KitColors::kSurface);
    panel->setPalette(palette);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 12, 12, 12);
    table_ = new AdvancedTableWidget(settings(), dependencies_.table, panel);
    column->addWidget(table_, 1);
    stack_->addWidget(panel);
    // Adding a page to a QStackedWidget that already has one does not show it, so without this
    // line the spinner would stay in front.
    stack_->setCurrentWidget(panel);
}

// Gathers all the table needs. The callbacks run long after this returns, so they capture nothing,
// `this`, or `now`, and no local by reference.
AdvancedTableWidget::Settings AccountsView::settings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"tid_family_scroll_container"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = 48;
    settings.engine.dataThrottleMs = kUpdatePacingMs;
    // The filter entries are ignored: the same stream is opened whatever is filtered. Without a
    // stream there is no subscription.
    settings.engine.itemsStream = [this](const std::vector<TableFilterEntry>&,
                                         TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        if (!dependencies_.accountsStream) return std::nullopt;
        // The handler is given away to the stream and may be called after the view is gone; the
        // weak pointer makes such a late delivery a no-op.
        QPointer<AccountsView> alive(this);
        return dependencies_.accountsStream([alive, onData](std::vector<Account> accounts) {
            if (!alive) return;
            // Worked out once per delivery, so ages are fixed until the next list arrives. Without
            // a clock the year is 0.
            const int year = alive->dependencies_.now
                                 ? TimestampExtensions::toDateTime(alive->dependencies_.now()).date().year()
                                 : 0;
            std::vector<AccountsViewRow> rows;
            rows.reserve(accounts.size());
            for (Account& account : accounts) {
                // constFind neither inserts an entry for an unknown account nor detaches the map.
                const auto found = alive->usersByAccount_->constFind(account.accountId);
                // Points into the map, which is not changed after the table is built; rowOf reads
                // it at once and keeps no pointer.
                const std::vector<Person>* people =
                    found == alive->usersByAccount_->cend() ? nullptr : &found.value();
                // The account is moved away here, so its id has to be looked up before this line.
                rows.push_back(rowOf(std::move(account), people, year));
            }
            onData(typed_table::rowsOf(std::move(rows)));
        });
    };
    // Asks the clock at each call instead of keeping one time, so durations and states move on
    // between two deliveries. Without a clock it gives a default Timestamp.
    const auto now = [this] { return dependencies_.now ? dependencies_.now() : platform::Timestamp(); };

    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = accountsText(u"column_family_name"_s);
    name.filterType = FilterTypeEnum::ENUM;
    name.sortable = true;
    name.width = 1.5;
    // Several values for one cell: an account "Green" tagged "beta" gives "#beta" and "Green", so
    // the filter has tags as well as names to work with. The shown text is the name alone.
    name.getValue = [](const TableRows& rows, int row) {
        const Account& account = accountsRowAt(rows, row).account;
        std::vector<TableValue> values;
        for (const QString& tag : account.tags) values.emplace_back(QString(u"#"_s + tag));
        values.emplace_back(account.name);
        return TableValue(std::move(values));
    };
    name.cellText = [](const TableRows& rows, int row) -> QString { return accountsRowAt(rows, row).account.name; };
    name.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const Account& account = accountsRowAt(rows, row).account;
        accountsPaintTwoLines(painter, option.rect, account.name, account.getTagsString());
    };
    columns.push_back(std::move(name));

    CellWidget emails;
    emails.columnName = accountsText(u"emails"_s);
    emails.width = 1.5;
    emails.getValue = typed_table::valueOf<AccountsViewRow>([](const AccountsViewRow& r) { return r.emails; });
    // The addresses are drawn as one block centred in the cell, a line each. They are not
    // shortened with an ellipsis, unlike the name column; what does not fit is clipped by
    // drawText.
    emails.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        const QStringList lines = accountsRowAt(rows, row).emails.split(u'\n');
        painter.save();
        painter.setFont(KitFonts::regular(11));
        painter.setPen(KitColors::kText);
        painter.drawText(option.rect.adjusted(8, 2, -8, -2), Qt::AlignLeft | Qt::AlignVCenter, lines.join(u'\n'));
        painter.restore();
    };
    columns.push_back(std::move(emails));

    CellWidget created;
    created.columnName = accountsText(u"column_created"_s);
    created.filterType = FilterTypeEnum::DATE;
    created.sortable = true;
    created.width = 0.85;
    created.defaultSortValue = std::pair(0, SortTypeEnum::DESC);
    // An account without a creation time sorts as the oldest.
    created.getValue = [](const TableRows& rows, int row) {
        const Account& account = accountsRowAt(rows, row).account;
        return TableValue::instantMs(account.createdAt ? account.createdAt->millisecondsSinceEpoch() : 0);
    };
    created.cellText = [](const TableRows& rows, int row) {
        return accountsCreatedText(accountsRowAt(rows, row).account);
    };
    columns.push_back(std::move(created));

    CellWidget duration;
    duration.columnName = accountsText(u"duration"_s);
    duration.filterType = FilterTypeEnum::DURATION;
    duration.sortable = true;
    duration.width = 0.85;
    // The value is a plain count of microseconds, which sorts and filters by length; the friendly
    // text below would not sort that way.
    duration.getValue = [now](const TableRows& rows, int row) {
        return TableValue::durationMicros(accountsRowAt(rows, row).account.getAccountDuration(now()).count());
    };
    duration.cellText = [now](const TableRows& rows, int row) {
        return DurationExtensions::toFriendlyFormat(accountsRowAt(rows, row).account.getAccountDuration(now()));
    };
    columns.push_back(std::move(duration));

    CellWidget country;
    country.columnName = accountsText(u"column_country"_s);
    country.filterType = FilterTypeEnum::ENUM;
    country.width = 0.8;
    // Country and language are given as two values though the cell shows them as one text, so each
    // can be matched by itself.
    country.getValue = [](const TableRows& rows, int row) {
        const Account& account = accountsRowAt(rows, row).account;
        return TableValue(std::vector<TableValue>{TableValue(account.country.value_or(kAccountsDash)),
                                                  TableValue(accountsLanguage(account))});
    };
    country.cellText = [](const TableRows& rows, int row) {
        return accountsCountryText(accountsRowAt(rows, row).account);
    };
    columns.push_back(std::move(country));

    CellWidget status;
    status.columnName = accountsText(u"column_status"_s);
    status.filterType = FilterTypeEnum::ENUM;
    status.width = 0.68;
    // The state is worked out for the present moment, not read from a stored field. The default
    // filter below names one state by its text, so a change to these texts has to reach it too.
    status.getValue = [now](const TableRows& rows, int row) {
        return TableValue(accountsRowAt(rows, row).account.getAccountStatusAt(now()));
    };
    // The families in use first: the others are one filter change away.
    status.defaultFilterValues = [] { return std::vector<TableFilterValue>{TableValue(u"Active"_s)}; };
    columns.push_back(std::move(status));

    CellWidget actions;
    actions.columnName = accountsText(u"actions"_s, u"filter"_s);
    actions.width = 0.8;
    // The column has no text to show, so its value is the account id and cellText is empty, which
    // keeps the id out of the cell.
    actions.getValue = [](const TableRows& rows, int row) {
        return TableValue(accountsRowAt(rows, row).account.accountId);
    };
    actions.cellText = [](const TableRows&, int) { return QString(); };
    // Draws pictures of the buttons only; pressing is handled by the widgets that cellEditor
    // makes. Both walk the same action list, so icons, colours and order agree.
    actions.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        painter.save();
        painter.setFont(MaterialIcons::font(18));
        int x = option.rect.left() + 8;
        for (const AccountsAction& action : accountsActionsOf(accountsRowAt(rows, row).account)) {
            painter.setPen(action.color);
            painter.drawText(
                QRect(x, option.rect.center().y() - kAccountsButtonSide / 2, kAccountsButtonSide, kAccountsButtonSide),
                Qt::AlignCenter, MaterialIcons::glyph(action.glyph));
            // Each step is 28 + 4 = 32, so four icons start 8, 40, 72 and 104 from the cell's left
            // edge.
            x += kAccountsButtonSide + 4;
        }
        painter.restore();
    };
    actions.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        return actionButtons(parent, accountsRowAt(rows, row).account);
    };
    columns.push_back(std::move(actions));
    settings.engine.columns = std::move(columns);

    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"page_accounts::family-card-"_s + accountsRowAt(rows, row).account.accountId;
    };
    // The id is copied into the timer's callback because the rows may be replaced before it runs.
    // With `this` as the timer's context, Qt drops the call if the view is destroyed first.
    settings.onRowTap = [this](const TableRows& rows, int row) {
        // On the next turn: the tap's own handling ends first.
        QTimer::singleShot(0, this, [this, id = accountsRowAt(rows, row).account.accountId] {
            if (dependencies_.openFamily) dependencies_.openFamily(id);
        });
    };
    settings.rowWrapper = [](QPainter& painter, const QRect& rect, const TableRows& rows, int row) {
        if (accountsRowAt(rows, row).account.isAutomationAccount())
            painter.fillRect(rect, KitColors::withAlpha(KitColors::kAutomationRow, 0.3));
    };
    // Counts the indices of the shown rows, not all the rows of the table.
    settings.footerCells = [](const TableRows&, const std::vector<int>& shown) {
        return QStringList{StringExtensions::inject(accountsText(u"total"_s), QString::number(shown.size()))};
    };
    // The outer list holds the card's lines, the inner ones their cells. A missing creation time
    // gives an empty text here, not the dash of the table; the empty cell in the last line holds
    // the middle place.
    settings.mobileCardCells = [now](const TableRows& rows, int row) {
        const AccountsViewRow& r = accountsRowAt(rows, row);
        const Account& account = r.account;
        const QString tags = account.tags.isEmpty() ? u"None"_s : account.getTagsString();
        return std::vector<std::vector<CardCell>>{
            {{QString(), account.isAutomationAccount() ? QString(u"\U0001F527 "_s + account.name) : account.name, 1}},
            {{accountsText(u"emails"_s), r.emails, 1},
             {accountsText(u"column_created"_s), account.createdAt ? accountsCreatedText(account) : QString(), 1}},
            {{accountsText(u"tag_filter"_s, u"filter"_s), tags, 1},
             {QString(), QString(), 1},
             {accountsText(u"column_status"_s), account.getAccountStatusAt(now()).toLower(), 1}}};
    };
    // Header and row are matched by position alone: eleven entries each, in the same order. A new
    // column has to be put at the same place in both.
    settings.csvExport = AdvancedTableWidget::CsvExport{
        .header = {accountsText(u"column_family_name"_s), accountsText(u"emails"_s), accountsText(u"column_created"_s),
                   accountsText(u"duration"_s), accountsText(u"column_country"_s), u"Language"_s, u"Region"_s,
                   u"City"_s, u"Timezone"_s, accountsText(u"column_status"_s), u"Kid ages"_s},
        .row = [now](const TableRows& rows, int row) {
            const AccountsViewRow& r = accountsRowAt(rows, row);
            const Account& a = r.account;
            return QStringList{QString(a.name + u' ' + a.getTagsString()),
                               r.emails,
                               accountsCreatedText(a),
                               DurationExtensions::toFriendlyFormat(a.getAccountDuration(now())),
                               a.country.value_or(kAccountsDash),
                               accountsLanguage(a),
                               a.regionName.value_or(kAccountsDash),
                               a.city.value_or(kAccountsDash),
                               a.timezone.value_or(kAccountsDash),
                               a.getAccountStatusAt(now()),
                               r.kidAges};
        }};
    return settings;
}

// Makes the live buttons for one row. The box is a child of `parent` and the buttons are children
// of the box, so they go with it.
QWidget* AccountsView::actionButtons(QWidget* parent, const Account& account) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    for (const AccountsAction& action : accountsActionsOf(account)) {
        auto* button =
            new KsIconButton({.glyph = action.glyph,
                              .onPressed = [this, account, run = action.run] { (this->*run)(account); },
                              .tooltip = StringExtensions::inject(accountsText(action.tooltipKey), account.name),
                              .iconSize = 18,
                              .color = action.color,
                              .padding = 5},
                             box);
        button->setObjectName(action.idPrefix + idOf(account.name));
        row->addWidget(button);
    }
    // Takes up the spare width, so that rows with two buttons and rows with four both start at the
    // left.
    row->addStretch(1);
    return box;
}

// Shared by suspend, resume and soft delete: `fields` names just what changes. Without an update
// dependency nothing happens, and no toast is shown.
void AccountsView::write(const Account& account, platform::ValueMap fields, const QString& failureKey) {
    if (!dependencies_.update) return;
    // Told only once the write is done, so a refused one is never passed over.
    guarded(this, dependencies_.update(account.accountId, std::move(fields)),
            [this, failureKey, name = account.name](bool stored) {
                if (!stored && dependencies_.showToast)
                    dependencies_.showToast(StringExtensions::inject(accountsText(failureKey), name), true);
            });
}

void AccountsView::edit(const Account& account) {
    // The dialog's task gives no result, so there is nothing to report here; a changed account
    // shows once the stream delivers it.
    if (dependencies_.editAccount) guarded(this, dependencies_.editAccount(this, account), [] {});
}

void AccountsView::suspend(const Account& account) {
    // Checked before the dialog opens: a template account cannot be suspended, and the staff get
    // an error toast in place of the question.
    if (account.isTemplate()) {
        if (dependencies_.showToast) dependencies_.showToast(accountsText(u"template_family_suspend_error"_s), true);
        return;
    }
    if (!dependencies_.askSuspension) return;
    guarded(this, dependencies_.askSuspension(this, account),
            [this, account](const std::optional<platform::Timestamp>& at) {
                // No time means Cancel, and nothing is written. The time is the one chosen in the
                // dialog, which need not be the present.
                if (at) write(account, {{u"suspendedAt"_s, *at}}, u"suspend_failed"_s);
            });
}

void AccountsView::resume(const Account& account) {
    auto* dialog = new MobileConfirmDialog(
        {.title = accountsText(u"resume_title"_s),
         .message = StringExtensions::inject(accountsText(u"resume_description"_s), account.name),
         .submitButton = MobileConfirmDialog::ButtonDescription{u"Resume"_s, ButtonStyles::GREEN(), std::nullopt}});
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, {}), [this, account](bool confirmed) {
        // Writes an empty Value over the suspension time. The soft-deletion time is left alone;
        // the button is offered only while there is none.
        if (confirmed) write(account, {{u"suspendedAt"_s, platform::Value()}}, u"resume_failed"_s);
    });
}

void AccountsView::softDelete(const Account& account) {
    auto* dialog = new MobileConfirmDialog(
        {.title = accountsText(u"soft_delete_title"_s),
         .message = StringExtensions::inject(accountsText(u"soft_delete_description"_s), account.name),
         .submitType = ConfirmDialogSubmitType::DELETE});
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, {}), [this, account](bool confirmed) {
        // Read after the answer, so the stamp is the moment of the confirmation and not of the
        // dialog's opening.
        const platform::Timestamp at = dependencies_.now ? dependencies_.now() : platform::Timestamp();
        // The suspension time stays set, so the row goes on to offer edit and hard delete.
        if (confirmed) write(account, {{u"softDeletedAt"_s, at}}, u"soft_delete_failed"_s);
    });
}

// Goes through `remove` and not write(), because the whole account goes and no field is set; hence
// its own failure toast.
void AccountsView::hardDelete(const Account& account) {
    auto* dialog = new MobileConfirmDialog(
        {.title = accountsText(u"delete_title"_s),
         .message = StringExtensions::inject(accountsText(u"delete_description"_s), account.name),
         .submitType = ConfirmDialogSubmitType::DELETE});
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, {}), [this, account](bool confirmed) {
        if (!confirmed || !dependencies_.remove) return;
        // A second wait started from the first one's callback. The name is copied, as the toast
        // may need it after the account is no longer at hand.
        guarded(this, dependencies_.remove(account.accountId), [this, name = account.name](bool removed) {
            if (!removed && dependencies_.showToast)
                dependencies_.showToast(StringExtensions::inject(accountsText(u"delete_failed"_s), name), true);
        });
    });
}
