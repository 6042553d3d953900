/*
 * Lists bonuses in a table and sends edits through a single store function. Each delivered list is
 * converted to rows with ready-made texts, which the cell painters then read. A row tap or the
 * header button calls openBonus, which gives the editor a callback around bonusesPageStore; the
 * table changes when the live source delivers a new list, not when the editor returns. Pictures
 * are requested while names are painted, cached by address, and trigger a repaint through their
 * callback.
 */
#include "app/ui/bonuses/bonuses_screen_mobile_web.h"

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
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/picture_painter.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Also the prefix of the add button's test id, "page_bonuses::add_a_bonus", so changing it alters
// both the text lookup and that id.
const QString kLocPage = u"page_bonuses"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kBonusesPageAddGlyph = 0xe145;  // add

const BonusesPageRow& bonusesPageRow(const TableRows& rows, int row) {
    return typed_table::rowAt<BonusesPageRow>(rows, row);
}

// Saves an edited bonus as the page writes it: the whole record under its id, or a new
// document that starts now. The function objects are the wait's own copies.
QCoro::Task<bool> bonusesPageStore(BonusesScreenMobileWeb::Dependencies writes, Bonus bonus) {
    // Starts as a failure, so a missing callback is reported like a failed write. For example, a
    // bonus with id "b1" and no update callback does not fall through to add: this text stays, the
    // toast appears and the result is false.
    std::optional<QString> failure = u"saving is not available"_s;
    // An empty id counts as no id, so such a bonus is added as a new document.
    if (bonus.id && !bonus.id->isEmpty()) {
        if (writes.update) {
            auto updating = writes.update(*bonus.id, bonus.forRequest());
            failure = co_await std::move(updating);
        }
    } else if (writes.add) {
        // The start time is set for new bonuses alone; an update keeps the one in the record.
        // Without a clock callback the bonus keeps whatever start it came with.
        if (writes.now) bonus = bonus.copyWith({.startAt = writes.now()});
        auto adding = writes.add(bonus);
        failure = co_await std::move(adding);
    }
    // The user sees one general message whatever the reason was; the reason's own text is not
    // shown.
    if (failure && writes.showToast) writes.showToast(loc(u"bonus_save_failed"_s), ToastType::ERROR);
    co_return !failure;
}

}  // namespace

BonusesScreenMobileWeb::BonusesScreenMobileWeb(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_bonuses_page"_s);
    const auto [card, cardLayout] = addTablePageCard(this, u"tid_bonuses_card"_s);
    // tableSettings reads the dependencies_ member, already filled by the initializer list; the
    // constructor's parameter has been moved from by now.
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, card);
    cardLayout->addWidget(table_, 1);
}

// If the table was already deleted, the QPointer is null and the delete does nothing. The pictures
// are children of the page and go later, with the QWidget base; their callbacks check their own
// QPointer to the table first.
BonusesScreenMobileWeb::~BonusesScreenMobileWeb() {
    // The table's feed ends first, while the page's members exist.
    delete table_.data();
}

// No id is assigned here, which is what sends a new bonus down the add branch of bonusesPageStore.
Bonus BonusesScreenMobileWeb::newBonus() {
    Bonus bonus;
    bonus.automatic = true;
    bonus.duration = 0;
    bonus.hidden = false;
    return bonus;
}

QString BonusesScreenMobileWeb::percentText(qint64 percent) {
    // QString::number already writes the minus of a negative value, so just the plus has to be
    // added.
    return (percent >= 1 ? u"+"_s : QString()) + QString::number(percent) + u'%';
}

// Static, so the feed's callback can call it without holding the page. Each row keeps the full
// bonus beside its texts, which lets a tap open the editor without searching for the record.
std::vector<BonusesPageRow> BonusesScreenMobileWeb::rowsOf(const std::vector<Bonus>& bonuses) {
    std::vector<BonusesPageRow> rows;
    rows.reserve(bonuses.size());
    for (const Bonus& bonus : bonuses)
        rows.push_back({bonus, bonus.displayName(), bonus.displayDescription(), percentText(bonus.multiplierTokens),
                        percentText(bonus.multiplierGems)});
    return rows;
}

void BonusesScreenMobileWeb::openBonus(const std::optional<Bonus>& bonus) {
    if (!dependencies_.openEditor) return;
    // The store holds a copy of the dependencies, so a save does not need the page to be alive.
    // The lambda is not a coroutine itself: it passes copies into bonusesPageStore, whose
    // parameters stay in the coroutine's frame while the write is awaited.
    Store store = [writes = dependencies_](Bonus saved) { return bonusesPageStore(writes, std::move(saved)); };
    // The page follows the live list; the editor's answer is not needed here.
    guarded(this, dependencies_.openEditor(this, bonus.value_or(newBonus()), std::move(store)),
            [](std::optional<Bonus>) {});
}

// Finds or creates the picture for an address; value() returns null for an unknown one. It is
// called while painting, from a const method, hence the mutable cache and the cast needed to make
// the page the picture's parent. Entries stay until the page is deleted, and rows with the same
// address share one picture.
const NetworkPicture* BonusesScreenMobileWeb::pictureOf(const QString& address) const {
    if (NetworkPicture* known = pictures_.value(address)) return known;
    auto* picture = new NetworkPicture(
        [table = table_] {
            if (table) table->rowsView().viewport()->update();
        },
        const_cast<BonusesScreenMobileWeb*>(this));
    picture->follow(address);
    pictures_.insert(address, picture);
    return picture;
}

void BonusesScreenMobileWeb::paintName(QPainter& painter, const QRect& cell, const BonusesPageRow& row) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // In a cell that starts at 0, the 56-wide tile covers 8 to 64 and the text begins at 76. The
    // text's width subtracts 20, the gap of 12 plus a margin of 8, so it ends 8 before the cell's
    // right edge.
    const QRectF tile(cell.left() + 8, cell.center().y() - kPictureSide / 2.0, kPictureSide, kPictureSide);
    const QString image = row.bonus.img.value_or(QString());
    const bool noPicture = image.trimmed().isEmpty();
    // A network picture is created just for a non-empty address that is not an in-app image. The
    // address is trimmed first so that stray spaces do not produce a second cache entry.
    const NetworkPicture* network =
        noPicture || PicturePainter::isInAppImage(image) ? nullptr : pictureOf(image.trimmed());
    PicturePainter::drawTile(
        painter, tile, 16, ActivityImageWidgetNew::kDefaultFill, PicturePainter::tileContent(noPicture, image, network),
        image, network,
        PicturePainter::TileMarks{
            .placeholderGlyph = 24, .loadingSide = 40, .brokenGlyph = 17, .brokenColor = KitColors::kControlOff});
    painter.setFont(KitFonts::bold(16));
    painter.setPen(KitColors::kText);
    AmountCells::paintLines(
        painter, QRectF(tile.right() + 12, cell.top(), cell.right() - tile.right() - 20, cell.height()), row.name, 2);
    painter.restore();
}

AdvancedTableWidget::Settings BonusesScreenMobileWeb::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"bonuses_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = kRowHeight;
    settings.engine.dataThrottleMs = 0;
    // Captures a copy of the source instead of the page, so a delivery touches no page members.
    // Filters are ignored and the whole list is passed on; an update without a value is dropped
    // and does not replace earlier rows.
    settings.engine.itemsStream = [source = dependencies_.bonuses](
                                      const std::vector<TableFilterEntry>&,
                                      TableEngine::DataHandler onData) -> std::optional<platform::Subscription> {
        if (!source) return std::nullopt;
        return source([onData = std::move(onData)](const std::optional<std::vector<Bonus>>& bonuses) {
            if (bonuses) onData(typed_table::rowsOf(rowsOf(*bonuses)));
        });
    };

    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = loc(u"name"_s, u"global"_s);
    name.width = 3;
    name.sortable = true;
    name.defaultSortValue = std::pair(0, SortTypeEnum::ASC);
    // The value is the plain name, so sorting works on the text although the cell is painted with
    // a picture.
    name.getValue = typed_table::valueOf<BonusesPageRow>([](const BonusesPageRow& r) { return r.name; });
    // This painter needs the page for its picture cache; the other columns' painters work from the
    // row alone.
    name.cellPainter = [this](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        paintName(painter, option.rect, bonusesPageRow(rows, row));
    };
    columns.push_back(std::move(name));

    CellWidget tokens;
    tokens.columnName = loc(u"tokens"_s, u"global"_s);
    // The value is the formatted text, not a number: compared as text, "+100%" comes before
    // "+25%". The column is not marked sortable.
    tokens.getValue = typed_table::valueOf<BonusesPageRow>([](const BonusesPageRow& r) { return r.tokens; });
    tokens.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        AmountCells::paintAmount(painter, option.rect, ActivityRewards::tokenIcon(AmountCells::kSymbolSide),
                                 bonusesPageRow(rows, row).tokens, ActivityRewards::kTokenGreen);
    };
    columns.push_back(std::move(tokens));

    CellWidget gems;
    gems.columnName = loc(u"gems"_s, u"global"_s);
    gems.getValue = typed_table::valueOf<BonusesPageRow>([](const BonusesPageRow& r) { return r.gems; });
    gems.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        AmountCells::paintAmount(painter, option.rect, ActivityRewards::gemIcon(AmountCells::kSymbolSide),
                                 bonusesPageRow(rows, row).gems, ActivityRewards::kGemBlue);
    };
    columns.push_back(std::move(gems));

    CellWidget description;
    description.columnName = loc(u"description"_s, u"global"_s);
    description.width = 3;
    description.getValue = typed_table::valueOf<BonusesPageRow>([](const BonusesPageRow& r) { return r.description; });
    description.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                 int row) {
        // Saving and restoring keeps this font and pen from carrying over into cells painted
        // later.
        painter.save();
        painter.setFont(KitFonts::regular(12));
        painter.setPen(KitColors::kText);
        AmountCells::paintLines(painter, QRectF(option.rect).adjusted(8, 2, -8, -2),
                                bonusesPageRow(rows, row).description, 3);
        painter.restore();
    };
    columns.push_back(std::move(description));
    settings.engine.columns = std::move(columns);

    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_bonus_name_"_s + bonusesPageRow(rows, row).name;
    };
    settings.onRowTap = [this](const TableRows& rows, int row) { openBonus(bonusesPageRow(rows, row).bonus); };
    // The labels are looked up once and captured by value, so building a card needs neither the
    // page nor another text lookup.
    const QString tokensLabel = loc(u"tokens"_s, u"global"_s);
    const QString gemsLabel = loc(u"gems"_s, u"global"_s);
    settings.mobileCardCells = [tokensLabel, gemsLabel](const TableRows& rows,
                                                        int row) -> std::vector<std::vector<CardCell>> {
        const BonusesPageRow& r = bonusesPageRow(rows, row);
        // Each inner list is one line of the card: the name, then the description, then tokens and
        // gems side by side. The first two have an empty label.
        return {{{QString(), r.name, 1}},
                {{QString(), r.description, 1}},
                {{tokensLabel, r.tokens, 1}, {gemsLabel, r.gems, 1}}};
    };
    // The button belongs to the parent the table passes in. Passing no bonus makes openBonus start
    // from newBonus().
    settings.headerAction = [this](QWidget* parent) -> QWidget* {
        return new ProgressButton({.testId = kLocPage + u"::add_a_bonus"_s,
                                   .onPressed = [this] { openBonus(std::nullopt); },
                                   .style = ButtonStyles::PRIMARY_OUTLINED(),
                                   .text = loc(u"add_a_bonus"_s),
                                   .icon = kBonusesPageAddGlyph,
                                   .height = 36,
                                   .width = 160},
                                  parent);
    };
    return settings;
}
