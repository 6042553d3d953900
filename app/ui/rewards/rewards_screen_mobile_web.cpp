/*
 * Shows a live list of rewards in one table and sends edits back through injected writers. Lists
 * arrive from the source, are turned into rows with ready-made names and handed to the table; a
 * tapped row or the add button leads to openReward(), which gives the editor a reward together
 * with a store function. The store function chooses between update and add, toasts a failure and
 * answers whether the write went through. Rows are not touched by a save: a change shows once the
 * source sends a new list.
 */
#include "app/ui/rewards/rewards_screen_mobile_web.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/table/amount_cells.h"
#include "app/widget/table/table_page_card.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QPainter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Used both as the translation page and as the prefix of the add button's test id, so changing it
// affects both.
const QString kLocPage = u"page_rewards"_s;
// Looks on this page's texts unless told otherwise; words shared between pages, such as the column
// names, are asked for with "global".
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kRewardsPageAddGlyph = 0xe145;  // add

const RewardsPageRow& rewardsPageRow(const TableRows& rows, int row) {
    return typed_table::rowAt<RewardsPageRow>(rows, row);
}

// Saves an edited reward as the page writes it: the whole record under its id, or a new
// document. The function objects are the wait's own copies.
QCoro::Task<bool> rewardsPageStore(RewardsScreenMobileWeb::Dependencies writes, Reward reward) {
    // Starts out as a failure, so a missing writer is reported like a refused write. Only a
    // writer's answer replaces it, and an empty answer means stored.
    std::optional<QString> failure = u"saving is not available"_s;
    // An id that is absent and one that is an empty string are treated alike: both mean a new
    // reward and go to add. Any other id goes to update, together with the fields of the whole
    // reward.
    if (reward.id && !reward.id->isEmpty()) {
        if (writes.update) {
            auto updating = writes.update(*reward.id, reward.forRequest());
            failure = co_await std::move(updating);
        }
    } else if (writes.add) {
        auto adding = writes.add(reward);
        failure = co_await std::move(adding);
    }
    // The toast has one fixed text; the reason held in failure only decides whether it is shown.
    if (failure && writes.showToast) writes.showToast(loc(u"reward_save_failed"_s), ToastType::ERROR);
    // True only when the writer reported no reason. The editor that called the store waits for
    // this answer.
    co_return !failure;
}

}  // namespace

// dependencies_ is initialised before the body runs, which tableSettings() relies on, as it copies
// the reward source out of it.
RewardsScreenMobileWeb::RewardsScreenMobileWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_rewards_page"_s);
    const auto [card, cardLayout] = addTablePageCard(this, u"tid_rewards_card"_s);
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, card);
    cardLayout->addWidget(table_, 1);
}

// Left to Qt, the table would be destroyed by the base class's destructor, after this class's
// members are gone. If something else has already deleted it, the QPointer is null and the delete
// does nothing.
RewardsScreenMobileWeb::~RewardsScreenMobileWeb() {
    // The table's feed ends first, while the page's members exist.
    delete table_.data();
}

Reward RewardsScreenMobileWeb::newReward() { return Reward{}; }

// Gives one row per reward in the order received; an empty list gives no rows. Names are computed
// once here, so sorting and painting read a plain string.
std::vector<RewardsPageRow> RewardsScreenMobileWeb::rowsOf(const std::vector<Reward>& rewards) {
    std::vector<RewardsPageRow> rows;
    rows.reserve(rewards.size());
    for (const Reward& reward : rewards) rows.push_back({reward, reward.displayName()});
    return rows;
}

// Common entry for editing and adding: no reward means a blank one from newReward(), which has no
// id and therefore ends in the add branch of the store. Without an editor the call does nothing.
void RewardsScreenMobileWeb::openReward(const std::optional<Reward>& reward) {
    if (!dependencies_.openEditor) return;
    // The store captures a copy of the dependencies, not this, so a write still under way does not
    // depend on the page being there.
    Store store = [writes = dependencies_](Reward saved) { return rewardsPageStore(writes, std::move(saved)); };
    // The page follows the live list; the editor's answer is not needed here.
    guarded(this, dependencies_.openEditor(this, reward.value_or(newReward()), std::move(store)),
            [](std::optional<Reward>) {});
}

AdvancedTableWidget::Settings RewardsScreenMobileWeb::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"rewards_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = kRowHeight;
    settings.engine.dataThrottleMs = 0;
    // Captures the source itself instead of the page. The filter entries are unused, so the source
    // always delivers its complete list.
    settings.engine.itemsStream = [source = dependencies_.rewards](
                                      const std::vector<TableFilterEntry>&,
                                      TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        if (!source) return std::nullopt;
        return source([onData = std::move(onData)](const std::optional<std::vector<Reward>>& rewards) {
            // An absent list means nothing has been delivered yet and is skipped, leaving the
            // table as it is. An empty list is a real answer and is passed on as no rows.
            if (rewards) onData(typed_table::rowsOf(rowsOf(*rewards)));
        });
    };

    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = loc(u"name"_s, u"global"_s);
    name.width = 3;
    name.sortable = true;
    // The table starts out sorted by name, ascending.
    name.defaultSortValue = std::pair(0, SortTypeEnum::ASC);
    name.getValue = typed_table::valueOf<RewardsPageRow>([](const RewardsPageRow& r) { return r.name; });
    // The painter is shared with whatever is drawn next, so font and pen are set between save and
    // restore. The margins are 8 at the sides and 2 above and below: a cell of 200 by 56 leaves
    // 184 by 52 for the name.
    name.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        painter.save();
        painter.setFont(KitFonts::bold(16));
        painter.setPen(KitColors::kText);
        AmountCells::paintLines(painter, QRectF(option.rect).adjusted(8, 2, -8, -2), rewardsPageRow(rows, row).name, 2);
        painter.restore();
    };
    columns.push_back(std::move(name));

    // Value and painted amount are read from the same field, so what the table works with and what
    // it shows agree; the painter adds the symbol and colour. The gems column is built the same
    // way.
    CellWidget tokens;
    tokens.columnName = loc(u"tokens"_s, u"global"_s);
    tokens.getValue =
        typed_table::valueOf<RewardsPageRow>([](const RewardsPageRow& r) { return QString::number(r.reward.tokens); });
    tokens.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        AmountCells::paintAmount(painter, option.rect, ActivityRewards::tokenIcon(AmountCells::kSymbolSide),
                                 QString::number(rewardsPageRow(rows, row).reward.tokens),
                                 ActivityRewards::kTokenGreen);
    };
    columns.push_back(std::move(tokens));

    CellWidget gems;
    gems.columnName = loc(u"gems"_s, u"global"_s);
    gems.getValue =
        typed_table::valueOf<RewardsPageRow>([](const RewardsPageRow& r) { return QString::number(r.reward.gems); });
    gems.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        AmountCells::paintAmount(painter, option.rect, ActivityRewards::gemIcon(AmountCells::kSymbolSide),
                                 QString::number(rewardsPageRow(rows, row).reward.gems), ActivityRewards::kGemBlue);
    };
    columns.push_back(std::move(gems));
    settings.engine.columns = std::move(columns);

    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_reward_name_"_s + rewardsPageRow(rows, row).name;
    };
    // The reward is copied into the optional that openReward() takes, so the editor never works on
    // the table's own row.
    settings.onRowTap = [this](const TableRows& rows, int row) { openReward(rewardsPageRow(rows, row).reward); };
    // The labels are looked up once and captured by value, since the card function is called later
    // and for each row.
    const QString tokensLabel = loc(u"tokens"_s, u"global"_s);
    const QString gemsLabel = loc(u"gems"_s, u"global"_s);
    // The name stands alone on the first line without a label; tokens and gems share the second.
    settings.mobileCardCells = [tokensLabel, gemsLabel](const TableRows& rows,
                                                        int row) -> std::vector<std::vector<CardCell>> {
        const RewardsPageRow& r = rewardsPageRow(rows, row);
        return {{{QString(), r.name, 1}},
                {{tokensLabel, QString::number(r.reward.tokens), 1}, {gemsLabel, QString::number(r.reward.gems), 1}}};
    };
    // The same button opens the editor with no reward. Its test id comes out as
    // "page_rewards::add_a_reward".
    settings.headerAction = [this](QWidget* parent) -> QWidget* {
        return new ProgressButton({.testId = kLocPage + u"::add_a_reward"_s,
                                   .onPressed = [this] { openReward(std::nullopt); },
                                   .style = ButtonStyles::PRIMARY_OUTLINED(),
                                   .text = loc(u"add_a_reward"_s),
                                   .icon = kRewardsPageAddGlyph,
                                   .height = 36,
                                   .width = 160},
                                  parent);
    };
    return settings;
}
