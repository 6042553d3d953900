/*
 * Provides a page of tabs built from a given list, and a table of users with links to their
 * families. The page pairs each label with a builder and keeps the starting index within the tabs.
 * The user table first reads the accounts while a placeholder shows, stores their names by id and
 * then builds the table. User lists that arrive later are joined with those names into rows, and
 * the cells, cards and links take the family names from these rows.
 */
#include "app/ui/super_admin/account_tools/account_tools_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/guarded.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/tabs/material_tabs_new.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

// With 3 tabs, "7" gives 2, "-1" gives 0, and "abc" or no value gives 0. The early return for no
// tabs matters because std::clamp needs its upper bound not to lie below the lower one.
int AccountToolsView::tabOf(const std::optional<QString>& value, int tabCount) {
    if (!value || tabCount <= 0) return 0;
    bool ok = false;
    const int index = value->toInt(&ok);
    if (!ok) return 0;
    return std::clamp(index, 0, tabCount - 1);
}

// Labels and builders are added in the same pass, so a tab and its page share one index.
AccountToolsView::AccountToolsView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_account_tools_view"_s);
    setAccessibleName(u"AccountToolsView"_s);
    std::vector<MaterialTab> tabs;
    std::vector<MaterialTabsNew::PageBuilder> pages;
    for (const Tab& tab : dependencies_.tabs) {
        tabs.push_back(MaterialTab{tab.label});
        // The maker is copied into the builder. A tab without a maker, or one whose maker returns
        // null, gets an empty widget, so the builder does not return null.
        pages.push_back([make = tab.make]() -> QWidget* {
            if (make)
                if (QWidget* page = make(nullptr)) return page;
            auto* empty = new QWidget();
            empty->setObjectName(u"tid_account_tools_empty_tab"_s);
            return empty;
        });
    }
    // Counted before the list is moved away below. With no tabs the upper bound becomes max(0, -1)
    // = 0, which keeps the clamp valid.
    const int count = int(tabs.size());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new MaterialTabsNew({.tabs = std::move(tabs),
                                 .pages = std::move(pages),
                                 .initialIndex = std::clamp(dependencies_.initialTab, 0, std::max(0, count - 1)),
                                 .scrollable = true},
                                this);
    layout->addWidget(tabs_);
}

namespace {

// The names are in the order of the user's accountsMap, one for each entry; the link cell pairs
// the two by position.
struct FindUserRow {
    User user;
    QStringList families;
};

const FindUserRow& findUserAt(const TableRows& rows, int row) { return typed_table::rowAt<FindUserRow>(rows, row); }

QString findUserFlag(bool on) { return on ? u"true"_s : u"false"_s; }

}  // namespace

// An id without a name still adds an entry, so the list is as long as the map. Accounts a1 and a2
// with a name "Home" for a1 alone give "Home", "Unknown".
QStringList FindUserTable::familyNamesOf(const User& user, const QHash<QString, QString>& names) {
    QStringList families;
    for (const auto& entry : user.accountsMap) families.append(names.value(entry.first, u"Unknown"_s));
    return families;
}

// Encoding the id keeps characters such as & or # from ending the query value early: "a b" becomes
// "/#/main?a=a%20b". The encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing.
QString FindUserTable::familyLink(const QString& accountId) {
    return u"/#/main?a="_s + QString::fromLatin1(QUrl::toPercentEncoding(accountId));
}

// Starts the accounts read and leaves the table for its callback, so table() is null until the
// read has ended.
FindUserTable::FindUserTable(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_find_user_table"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    // The first widget put into an empty stack becomes its current page, so this one shows without
    // a further call.
    auto* spinner = new QLabel(u"\u2026"_s, stack_);
    spinner->setObjectName(u"tid_find_user_spinner"_s);
    spinner->setAlignment(Qt::AlignCenter);
    spinner->setMinimumSize(50, 50);
    stack_->addWidget(spinner);
    layout->addWidget(stack_);
    // Without a reader, a small coroutine answers none, so both cases go through the same callback
    // and the table is built either way.
    auto reading = dependencies_.accounts
                       ? dependencies_.accounts()
                       : []() -> QCoro::Task<std::optional<std::vector<Account>>> { co_return std::nullopt; }();
    // Read once: a family made meanwhile shows as "Unknown" until the page opens again.
    guarded(this, std::move(reading), [this](const std::optional<std::vector<Account>>& accounts) {
        // A failed read leaves the map empty; the table still opens, with "Unknown" for the
        // families.
        if (accounts)
            for (const Account& account : *accounts) names_.insert(account.accountId, account.name);
        buildTable();
    });
}

void FindUserTable::buildTable() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"tid_find_user_list"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = 48;
    // The table's filters are not used here: the whole list is asked for whatever they are.
    settings.engine.itemsStream = [this](const std::vector<TableFilterEntry>&,
                                         TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        if (!dependencies_.usersWithEmails) return std::nullopt;
        // The callback reads names_, so it checks that the widget still exists before touching it.
        QPointer<FindUserTable> alive(this);
        return dependencies_.usersWithEmails([alive, onData](std::vector<User> users) {
            if (!alive) return;
            std::vector<FindUserRow> rows;
            rows.reserve(users.size());
            for (User& user : users) {
                // The names must be worked out before the next line moves the user into the row.
                QStringList families = familyNamesOf(user, alive->names_);
                rows.push_back({std::move(user), std::move(families)});
            }
            onData(typed_table::rowsOf(std::move(rows)));
        });
    };
    std::vector<CellWidget> columns;
    CellWidget email;
    email.columnName = locText(u"page_group_view"_s, u"email_field_name"_s);
    email.filterType = FilterTypeEnum::ENUM;
    email.getValue =
        typed_table::valueOf<FindUserRow>([](const FindUserRow& r) { return r.user.email.value_or(QString()); });
    columns.push_back(std::move(email));
    CellWidget name;
    name.columnName = locText(u"global"_s, u"name"_s);
    name.getValue = typed_table::valueOf<FindUserRow>([](const FindUserRow& r) { return r.user.name; });
    columns.push_back(std::move(name));
    CellWidget verified;
    verified.columnName = locText(u"global"_s, u"email_verified"_s);
    verified.getValue =
        typed_table::valueOf<FindUserRow>([](const FindUserRow& r) { return findUserFlag(r.user.emailVerified()); });
    columns.push_back(std::move(verified));
    // The PIN column searches by "true" or "false"; the accounts column by the family names.
    CellWidget pin;
    pin.columnName = locText(u"global"_s, u"pin_defined"_s);
    // An empty PIN counts as not defined, the same as a missing one.
    pin.getValue = typed_table::valueOf<FindUserRow>(
        [](const FindUserRow& r) { return findUserFlag(r.user.pin.has_value() && !r.user.pin->isEmpty()); });
    columns.push_back(std::move(pin));
    CellWidget families;
    families.columnName = locText(u"global"_s, u"accounts"_s);
    families.getValue = [](const TableRows& rows, int row) {
        std::vector<TableValue> names;
        for (const QString& family : findUserAt(rows, row).families) names.emplace_back(family);
        return TableValue(std::move(names));
    };
    // Draws one name per line, underlined like a link, with the same 8 and 2 margins as the editor
    // below, so painted names and real links share their insets.
    families.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        painter.save();
        QFont font = KitFonts::regular(12);
        font.setStyleHint(QFont::Monospace);
        font.setFamily(u"monospace"_s);
        font.setUnderline(true);
        painter.setFont(font);
        painter.setPen(KitColors::kPrimary);
        painter.drawText(option.rect.adjusted(8, 2, -8, -2), Qt::AlignLeft | Qt::AlignVCenter,
                         findUserAt(rows, row).families.join(u'\n'));
        painter.restore();
    };
    // Builds real labels in place of the painted text, because painted text cannot be clicked.
    families.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        const FindUserRow& r = findUserAt(rows, row);
        auto* box = new QWidget(parent);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(8, 2, 8, 2);
        column->setSpacing(0);
        // Steps along with accountsMap to pick the matching name, which works because the names
        // were made in that map's order.
        int i = 0;
        for (const auto& entry : r.user.accountsMap) {
            const QString id = entry.first;
            // Both parts are escaped because the label reads rich text: a family "A & B" would
            // otherwise be parsed as markup. The two-argument arg replaces both markers in one
            // pass, so percent signs in the encoded address are not taken for markers.
            auto* link = new QLabel(
                u"<a href=\"%1\">%2</a>"_s.arg(familyLink(id).toHtmlEscaped(), r.families.value(i++).toHtmlEscaped()),
                box);
            link->setObjectName(u"tid_find_user_family_"_s + id);
            link->setTextFormat(Qt::RichText);
            link->setTextInteractionFlags(Qt::TextBrowserInteraction);
            QFont font = KitFonts::regular(12);
            font.setFamily(u"monospace"_s);
            link->setFont(font);
            // QLabel does not open links itself unless told to, so the click arrives here and goes
            // to the dependency, if there is one.
            connect(link, &QLabel::linkActivated, this, [this](const QString& address) {
                if (dependencies_.openLink) dependencies_.openLink(address);
            });
            column->addWidget(link);
        }
        return box;
    };
    columns.push_back(std::move(families));
    settings.engine.columns = std::move(columns);
    // Both lines hold three cells; the empty one at the end fills up the second.
    settings.mobileCardCells = [](const TableRows& rows, int row) {
        const FindUserRow& r = findUserAt(rows, row);
        return std::vector<std::vector<CardCell>>{
            {{locText(u"page_group_view"_s, u"email_field_name"_s), r.user.email.value_or(QString()), 1},
             {locText(u"global"_s, u"name"_s), r.user.name, 1},
             {locText(u"global"_s, u"accounts"_s), r.families.join(u'\n'), 1}},
            {{locText(u"global"_s, u"email_verified"_s), findUserFlag(r.user.emailVerified()), 1},
             {locText(u"global"_s, u"pin_defined"_s), findUserFlag(r.user.pin.has_value() && !r.user.pin->isEmpty()),
              1},
             {QString(), QString(), 1}}};
    };
    table_ = new AdvancedTableWidget(std::move(settings), dependencies_.table, stack_);
    stack_->addWidget(table_);
    // Adding a page to a stack that already has one does not switch to it, so the table has to be
    // made current.
    stack_->setCurrentWidget(table_);
}
