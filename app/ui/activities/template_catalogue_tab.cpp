/*
 * Lists the family's activity templates in a table and runs the actions on them: add, edit, turn
 * into an activity, delete several at once. The avatars, the account and the templates are
 * followed live; their latest values stay in members, and a change ends in republish(), which
 * makes new rows with rowsOf() and hands them to feed_, the table's callback. Rows hold finished
 * texts, so the painters have little left to work out. A deletion goes from the bulk button
 * through deleteTemplates(), the confirmation and deleteEach() to afterDeletion(), with deleting_
 * keeping a second one from starting meanwhile.
 */
#include "app/ui/activities/template_catalogue_tab.h"

#include "app/constants/confirmation.h"
#include "app/extensions/string_extensions.h"
#include "app/routing/openers.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/markdown/markdown_one_line.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/table/amount_cells.h"
#include "app/widget/table/typed_rows.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/user_card/picture_painter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_activity"_s;
const QString kCatalogueDash = u"\u2014"_s;
constexpr char16_t kCatalogueAddGlyph = 0xe145;     // add
constexpr char16_t kCatalogueDeleteGlyph = 0xe872;  // delete
constexpr int kCatalogueTile = 48;
// The painted picture of the button and the real button take their size from these two values. If
// they differed, the real one would not cover its picture.
constexpr int kCatalogueUseHeight = 32;
constexpr int kCatalogueUseWidth = 100;

// The key comes first here and the page second, the reverse of locText(), so that the page can
// default to this one.
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

const TemplateCatalogueRow& catalogueRow(const TableRows& rows, int row) {
    return typed_table::rowAt<TemplateCatalogueRow>(rows, row);
}

// The cell's content area, inside the row's padding.
QRect catalogueCell(const QStyleOptionViewItem& option) { return option.rect.adjusted(8, 4, -4, -4); }

void cataloguePaintName(QPainter& painter, const QStyleOptionViewItem& option, const TemplateCatalogueRow& row) {
    const QRect cell = catalogueCell(option);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // With a column starting at 0 the padded cell starts at 8, the 48 pixel tile spans 8 to 56,
    // and the text begins 10 further on, at 66.
    const QRectF tile(cell.left(), cell.center().y() - kCatalogueTile / 2.0, kCatalogueTile, kCatalogueTile);
    // A missing picture becomes an empty text, which fails the built-in test below and so shows
    // the placeholder.
    const QString image = row.item.templateContent.img.value_or(QString()).trimmed();
    // Built-in pictures are drawn here; a cloud picture shows the placeholder in the list.
    const bool builtIn = !image.isEmpty() && PicturePainter::isInAppImage(image);
    PicturePainter::drawTile(painter, tile, 16, KitColors::withAlpha(KitColors::kPrimary, 0.2),
                             builtIn ? PicturePainter::TileContent::builtIn : PicturePainter::TileContent::placeholder,
                             image, nullptr, {.placeholderGlyph = 24, .loadingSide = 40, .brokenGlyph = 14});
    const int left = int(tile.right()) + 10;
    // In a column narrower than the tile the difference would be negative, so it is held at 0.
    const int width = std::max(0, cell.right() - left);
    const QFont nameFont = KitFonts::bold(16);
    const QFontMetrics nameMetrics(nameFont);
    const QFont tagFont = KitFonts::regular(11);
    const QFontMetrics tagMetrics(tagFont);
    // The tags' height counts when there are tags, so a name without them sits in the middle of
    // the row and not above it.
    const int height = nameMetrics.height() + (row.tags.isEmpty() ? 0 : tagMetrics.height());
    int y = cell.center().y() - height / 2;
    painter.setFont(nameFont);
    painter.setPen(KitColors::kTextInk);
    painter.drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(row.name, Qt::ElideRight, width));
    y += nameMetrics.height();
    if (!row.tags.isEmpty()) {
        painter.setFont(tagFont);
        painter.setPen(KitColors::kTextLabel);
        painter.drawText(QRect(left, y, width, tagMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         tagMetrics.elidedText(row.tags, Qt::ElideRight, width));
    }
    painter.restore();
}

// Draws the tokens and then the gems on one line, using the amounts already formatted in the row.
void cataloguePaintReward(QPainter& painter, const QStyleOptionViewItem& option, const TemplateCatalogueRow& row) {
    const QRect cell = catalogueCell(option);
    const int side = 16;
    painter.save();
    const QFont font = KitFonts::bold(ActivityRewards::amountPixelSize(RewardSizeEnum::SMALL));
    const QFontMetrics metrics(font);
    painter.setFont(font);
    // The icons are asked for at the device's pixel ratio so that they stay sharp on dense
    // screens. Without a device a ratio of 2 is assumed.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 2;
    int x = cell.left();
    const int top = cell.center().y() - side / 2;
    // Moves x along as it draws, so the order of the two calls below is the order on screen. From
    // x = 8 the token icon takes 16 and a gap of 4, its text starts at 28, and if that is 30 wide
    // the gem icon follows 12 later, at 70.
    const auto amount = [&](const QPixmap& symbol, const QString& text, const QColor& colour) {
        painter.drawPixmap(QRect(x, top, side, side), symbol);
        x += side + 4;
        painter.setPen(colour);
        painter.drawText(QRect(x, cell.top(), metrics.horizontalAdvance(text) + 1, cell.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        x += metrics.horizontalAdvance(text) + 12;
    };
    amount(ActivityRewards::tokenIcon(side, ratio), row.tokens, ActivityRewards::kTokenGreen);
    amount(ActivityRewards::gemIcon(side, ratio), row.gems, ActivityRewards::kGemBlue);
    painter.restore();
}

// Lines one under the other, the block centred on the cell's height.
void cataloguePaintLines(QPainter& painter, const QStyleOptionViewItem& option, const QStringList& lines) {
    const QRect cell = catalogueCell(option);
    painter.save();
    painter.setFont(option.font);
    painter.setPen(KitColors::kTextInk);
    const QFontMetrics metrics(option.font);
    // Three lines of height 14 make 42, so the first starts 21 above the centre. An empty list
    // draws nothing.
    int y = cell.center().y() - int(lines.size()) * metrics.height() / 2;
    for (const QString& line : lines) {
        painter.drawText(QRect(cell.left(), y, cell.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(line, Qt::ElideRight, cell.width()));
        y += metrics.height();
    }
    painter.restore();
}

// The row's button: as wide as its label needs, and at least the usual width.
ProgressButton* catalogueUseButton(std::optional<QString> testId, std::function<void()> onPressed, QWidget* parent) {
    // Both the real button and its painted picture are made here, so that they look alike. The
    // minimum width keeps short labels at 100 pixels, while a longer translation can still widen
    // the button.
    auto* button = new ProgressButton({.testId = std::move(testId),
                                       .onPressed = std::move(onPressed),
                                       .style = ButtonStyles::WARNING_OUTLINED(),
                                       .text = loc(u"use_template"_s),
                                       .height = kCatalogueUseHeight},
                                      parent);
    button->setMinimumWidth(kCatalogueUseWidth);
    return button;
}

// The button as a row without its real one shows it (an enabled one: it has an action).
QPixmap catalogueUseLook(qreal ratio) {
    // The button has no parent, so the unique_ptr is what deletes it. The empty action gives it
    // the enabled look.
    std::unique_ptr<ProgressButton> button(catalogueUseButton(
        std::nullopt, [] {}, nullptr));
    // The button is never shown or laid out, so it has to be given its size by hand before
    // rendering.
    button->resize(std::max(button->sizeHint().width(), kCatalogueUseWidth), kCatalogueUseHeight);
    // The pixmap is measured in device pixels: a 100 by 32 button at ratio 2 needs 200 by 64.
    // Setting the ratio on it makes it draw at 100 by 32 again.
    QPixmap look(button->size() * ratio);
    look.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the button is drawn on it.
    look.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, so the row's own fill shows around the
    // button's shape.
    button->render(&look, QPoint(), QRegion(), QWidget::DrawChildren);
    return look;
}

}  // namespace

// The sources are followed before the table exists. Values that arrive in between are stored, and
// republish() sends nothing as feed_ is still empty; the table gets them when it opens its stream.
TemplateCatalogueTab::TemplateCatalogueTab(Dependencies dependencies, ActivitiesScreenArguments arguments,
                                           QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), arguments_(std::move(arguments)) {
    setObjectName(u"tid_activities_catalogue"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            // A missing list keeps the family known so far, and an equal one is dropped to spare
            // the table a rebuild of its rows.
            if (!avatars || *avatars == avatars_) return;
            avatars_ = *avatars;
            republish();
        }));
    if (dependencies_.account)
        subscriptions_.add(dependencies_.account([this](const std::optional<Account>& account) {
            // Unlike the avatars, a missing account does count: it clears the family's name.
            const QString name = account ? account->name : QString();
            if (name == familyName_) return;
            familyName_ = name;
            republish();
        }));
    if (dependencies_.templates)
        subscriptions_.add(
            dependencies_.templates([this](const std::optional<std::vector<ActivityTemplate>>& templates) {
                // Until a first list arrives templates_ has no value and the table is sent
                // nothing. An empty list, in contrast, is stored and sent as no rows.
                if (!templates) return;
                templates_ = *templates;
                republish();
            }));
    table_ = new AdvancedTableWidget(tableSettings(), dependencies_.table, this);
    // The row height is set on the view itself when it is a QTableView; another kind of view is
    // left as it is.
    if (auto* grid = qobject_cast<QTableView*>(&table_->rowsView()))
        grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    layout->addWidget(table_, 1);
}

TemplateCatalogueTab::~TemplateCatalogueTab() {
    // The live sources end first, so that none of them republishes into the table while it is
    // being deleted.
    subscriptions_.clear();
    // The table's feed ends into this tab's members: it goes while they exist.
    delete table_.data();
}

// When there are more items than kChecklistLines, the dots go on the last line kept instead of a
// line of their own. This needs a limit of at least 1, because last() must not be called on an
// empty list.
QStringList TemplateCatalogueTab::checklistLines(const ActivityInstance& content) {
    QStringList lines;
    for (const ChecklistItem& item : content.checklist) {
        if (lines.size() == kChecklistLines) {
            lines.last() += u"..."_s;
            break;
        }
        lines.append(u"\u2022 "_s + item.first);
    }
    return lines;
}

// Works from its arguments alone. The family is passed in because the rows contain its names, so
// they go stale when it changes and republish() has to make them again.
std::vector<TemplateCatalogueRow> TemplateCatalogueTab::rowsOf(const std::vector<ActivityTemplate>& templates,
                                                               const std::vector<Avatar>& avatars,
                                                               const QString& familyName) {
    std::vector<TemplateCatalogueRow> rows;
    rows.reserve(templates.size());
    for (const ActivityTemplate& item : templates) {
        TemplateCatalogueRow row;
        row.item = item;
        row.name = MarkdownOneLine::plainText(item.templateContent.displayName());
        row.tags = item.getTagsAsString();
        const std::vector<Avatar> assigned = item.getAssignedAvatarList(avatars);
        QStringList names;
        for (const Avatar& avatar : assigned) names.append(avatar.name);
        // An unassigned template shows a dash in the cell, but its value for the column's filter
        // and sorting is the family's name. The two fields therefore differ on purpose of use: one
        // is painted, the other compared.
        row.assignedText = names.isEmpty() ? kCatalogueDash : names.join(u", "_s);
        row.assignedNames = names.isEmpty() ? QStringList{familyName} : names;
        row.checklistLines = checklistLines(item.templateContent);
        // The cut is made on the markdown and the marks are removed afterwards, so the plain text
        // can end up shorter than the limit.
        row.description = MarkdownOneLine::plainText(
            MarkdownText::cut(item.templateContent.displayDescription(), kDescriptionLength));
        // A throwaway activity that carries just the reward, so the amounts are formatted by the
        // same methods as those of real activities.
        Activity rewarded;
        rewarded.reward = item.reward;
        row.tokens = rewarded.tokensAsString();
        row.gems = rewarded.gemsAsString();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Builds the activity in memory and stores nothing. The clock and the child's activities are
// passed in, so this method reads no state of the tab.
Activity TemplateCatalogueTab::activityFrom(const ActivityTemplate& item, const std::vector<Avatar>& family,
                                            const std::optional<QString>& childId,
                                            const std::vector<Activity>& childsActivities,
                                            const platform::Timestamp& now) {
    // Stays empty when no child is chosen and also when the id is not in the family; both cases
    // then use the template's own assignees.
    std::optional<Avatar> child;
    if (childId)
        for (const Avatar& avatar : family)
            if (avatar.id == *childId) child = avatar;
    // A chosen child replaces the template's assignees and is not added to them: a template for
    // two members, used from a third one's page, is assigned to the third alone.
    const std::vector<Avatar> assignees = child ? std::vector<Avatar>{*child} : item.getAssignedAvatarList(family);
    // Only the chosen child's own activities of today make the name change.
    const QString name = ActivityTemplate::generateUniqueActivityName(
        item.templateContent.displayName(), 1, child ? childsActivities : std::vector<Activity>{});
    Activity activity;
    // Everything but the name is taken over from the template's content.
    activity.instance = item.templateContent.copyWith({.name = name});
    activity.rewardId = item.rewardId;
    activity.rewardName = item.rewardName;
    activity.reward = item.reward;
    // The two maps and the smart ids must describe the same members, so they are filled together.
    // Without assignees the three stay empty.
    for (const Avatar& avatar : assignees) {
        activity.avatarMap.insert(avatar.id, platform::Value(avatar.name));
        activity.initialAvatarMap.insert(avatar.id, platform::Value(avatar.name));
        activity.belongSmartIds.append(Avatar::getSmartId(avatar.id));
    }
    activity.copyFromActivityTemplate = true;
    activity.tags = item.tags;
    // Creation and last change get the same instant, as the activity is new.
    activity.createdAt = now;
    activity.lastModifyAt = now;
    activity.calendars = item.calendars;
    activity.parentActivityTemplate = item.id;
    return activity;
}

// Needs both an open stream and a first list, whichever comes later. It is called from either
// side, so their order does not matter.
void TemplateCatalogueTab::republish() {
    if (feed_ && templates_) feed_(rowsOf(*templates_, avatars_, familyName_));
}

// The add button's enabled state is set when the button is made, so the role is asked for again at
// the press. A missing isManager counts as not being a manager.
void TemplateCatalogueTab::addTemplate() {
    if (!(dependencies_.isManager && dependencies_.isManager())) return;
    editTemplate(ActivityTemplate{});
}

void TemplateCatalogueTab::editTemplate(const ActivityTemplate& item) {
    const auto& open = Openers::current().templateEditor;
    if (!open) return;
    // The table follows the live list; the editor's answer is not needed here.
    guarded(this, open(this, item), [](bool) {});
}

void TemplateCatalogueTab::useTemplate(const ActivityTemplate& item) {
    const auto& open = Openers::current().activityEditor;
    if (!open) return;
    // The filter's type is not looked at here: an avatar id in it, of whatever type, picks the
    // child.
    const std::optional<QString> childId =
        arguments_.avatarFilter ? arguments_.avatarFilter->avatarId : std::optional<QString>();
    // Stays empty without a child or without a lookup, and the name is then made unique against an
    // empty list.
    std::vector<Activity> childsActivities;
    if (childId && dependencies_.currentActivities) childsActivities = dependencies_.currentActivities(*childId);
    const platform::Timestamp now = dependencies_.now ? dependencies_.now() : platform::Timestamp();
    // The editor receives a finished draft, and its answer is ignored.
    guarded(this, open(this, activityFrom(item, avatars_, childId, childsActivities, now)), [](bool) {});
}

// Deletes one template after the other and goes on after a failure. If the second of three fails,
// deletedIds holds the first and third ids and failed holds the second's name. The parameters are
// taken by value because the coroutine's frame must own them while it is suspended; references
// could dangle.
QCoro::Task<TemplateCatalogueTab::Deletion> TemplateCatalogueTab::deleteEach(
    std::function<QCoro::Task<std::optional<QString>>(QString id)> deleteTemplate,
    std::vector<ActivityTemplate> items) {
    Deletion deletion;
    for (const ActivityTemplate& item : items) {
        // Starts out as a failure, so without a delete function the templates are reported as not
        // deleted. The text itself goes no further: the test below asks just whether there is one.
        std::optional<QString> failure = u"no delete"_s;
        if (deleteTemplate) {
            auto deleting = deleteTemplate(item.id.value_or(QString()));
            failure = co_await std::move(deleting);
        }
        if (failure)
            deletion.failed.append(MarkdownOneLine::plainText(item.templateContent.displayName()));
        else
            deletion.deletedIds.append(item.id.value_or(QString()));
    }
    co_return deletion;
}

void TemplateCatalogueTab::deleteTemplates(std::vector<ActivityTemplate> items) {
    if (items.empty() || deleting_) return;
    // Read before the list is moved into the callback below.
    const int count = int(items.size());
    auto* dialog =
        new MobileConfirmDialog({.title = StringExtensions::inject(ConfirmationTitle::ACTIVITY_TEMPLATE_MULTI(), count),
                                 .message = ConfirmationMessage::ACTIVITY_TEMPLATE_MULTI(),
                                 .submitType = ConfirmDialogSubmitType::DELETE});
    // The callback owns the list while the dialog is open, so the selection may change in the
    // meantime without changing what is deleted.
    guarded(this, MobileConfirmDialog::showConfirmDialog(this, dialog, nullptr),
            [this, items = std::move(items)](bool confirmed) {
                // deleting_ is tested a second time because another deletion may have been started
                // while this dialog was waiting for its answer.
                if (!confirmed || deleting_) return;
                deleting_ = true;
                // The button may have been replaced or destroyed since the press, hence the test
                // of the pointer.
                if (bulkDelete_) bulkDelete_->setBusy(true);
                // The items are copied into the coroutine's parameters, so the deletion does not
                // depend on this callback staying alive.
                guarded(this, deleteEach(dependencies_.deleteTemplate, items),
                        [this](const Deletion& deletion) { afterDeletion(deletion); });
            });
}

void TemplateCatalogueTab::afterDeletion(const Deletion& deletion) {
    // Cleared before the selection changes below: a bulk button made as a result reads deleting_
    // for its busy state and would otherwise start out busy.
    deleting_ = false;
    if (bulkDelete_) bulkDelete_->setBusy(false);
    // Those that went leave the selection; those that stayed stay ticked for another go.
    if (table_)
        for (const QString& id : deletion.deletedIds) table_->engine().toggleRowSelection(id, false);
    if (!dependencies_.showToast) return;
    // The two messages are independent, so a partial result gives both: with two deleted and one
    // failed, a success with the count 2 and then an error naming the third.
    if (!deletion.deletedIds.isEmpty())
        dependencies_.showToast(
            StringExtensions::inject(loc(u"templates_deleted_msg"_s), int(deletion.deletedIds.size())),
            ToastType::SUCCESS);
    if (!deletion.failed.isEmpty())
        dependencies_.showToast(
            StringExtensions::inject(loc(u"templates_not_deleted_msg"_s), deletion.failed.join(u", "_s)),
            ToastType::ERROR);
}

QWidget* TemplateCatalogueTab::makeUseButton(QWidget* parent, const TemplateCatalogueRow& row) {
    auto* cell = new QWidget(parent);
    // Transparent: the row's fill shows, and the real button lies on its painted look.
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    // Copied for the button's action, because the row belongs to the table's current list and the
    // next delivery can replace it while the button still exists.
    const ActivityTemplate item = row.item;
    ProgressButton* button = catalogueUseButton(
        u"tid_create_from_template_"_s + row.name, [this, item] { useTemplate(item); }, cell);
    // The visible label is the same in each row, so the template's name is added for screen
    // readers.
    button->setAccessibleName(loc(u"use_template"_s) + u" "_s + row.name);
    layout->addWidget(button, 0, Qt::AlignCenter);
    return cell;
}

AdvancedTableWidget::Settings TemplateCatalogueTab::tableSettings() {
    AdvancedTableWidget::Settings settings;
    settings.tableId = u"activity_template_table"_s;
    settings.searchBarVisibility = SearchBarVisibilityEnum::EVERYWHERE;
    settings.rowHeight = kRowHeight;
    settings.mobileStyle = false;
    // A parent's own edits: each delivery shows at once.
    settings.engine.dataThrottleMs = 0;
    // Selection goes by the template's id and not by its row number, so a tick stays with its
    // template when rows move. afterDeletion() relies on this when it unticks by id.
    settings.engine.selectionId = [](const TableRows& rows, int row) {
        return catalogueRow(rows, row).item.id.value_or(QString());
    };
    settings.engine.itemsStream = typed_table::itemsStreamOf<TemplateCatalogueRow>(
        [this](const std::vector<TableFilterEntry>&,
               std::function<void(std::vector<TemplateCatalogueRow>)> onData) -> std::optional<platform::Subscription> {
            // Republishing at once hands over a list that arrived before the stream was opened.
            // The cancel callback writes to feed_ through the tab, which is why the destructor
            // deletes the table itself. The filter entries are not used.
            feed_ = std::move(onData);
            republish();
            return platform::Subscription([this] { feed_ = nullptr; });
        });

    std::vector<CellWidget> columns;
    CellWidget name;
    name.columnName = loc(u"activity_catalogue_item_name"_s);
    name.width = 2;
    name.filterType = FilterTypeEnum::ENUM;
    name.sortable = true;
    // Puts the tags before the name: tags "a" and "b" on "Read" give "#a #b Read". This lets the
    // column match on tags, while the cell's text stays the name alone.
    name.getValue = typed_table::valueOf<TemplateCatalogueRow>([](const TemplateCatalogueRow& r) -> QString {
        QStringList words;
        for (const QString& tag : r.item.tags) words.append(u"#"_s + tag);
        words.append(r.name);
        return words.join(u' ');
    });
    name.cellText = [](const TableRows& rows, int row) -> QString { return catalogueRow(rows, row).name; };
    name.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        cataloguePaintName(painter, option, catalogueRow(rows, row));
    };
    columns.push_back(std::move(name));

    CellWidget assigned;
    assigned.columnName = loc(u"column_assigned"_s);
    assigned.width = 1;
    assigned.filterType = FilterTypeEnum::ENUM;
    assigned.sortable = true;
    // Gives one value per name instead of the joined text, so a template for two members can be
    // matched by either of them.
    assigned.getValue = typed_table::valueOf<TemplateCatalogueRow>([](const TemplateCatalogueRow& r) {
        std::vector<TableValue> names;
        for (const QString& each : r.assignedNames) names.emplace_back(each);
        return names;
    });
    assigned.cellText = [](const TableRows& rows, int row) -> QString { return catalogueRow(rows, row).assignedText; };
    columns.push_back(std::move(assigned));

    CellWidget reward;
    reward.columnName = loc(u"colum_reward"_s);
    reward.width = 1;
    reward.cellText = [](const TableRows& rows, int row) -> QString {
        // The text form of what the painter shows with icons, for example "5 / 2" for 5 tokens and
        // 2 gems.
        const TemplateCatalogueRow& r = catalogueRow(rows, row);
        return r.tokens + u" / "_s + r.gems;
    };
    reward.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        cataloguePaintReward(painter, option, catalogueRow(rows, row));
    };
    columns.push_back(std::move(reward));

    CellWidget checklist;
    checklist.columnName = loc(u"checklist"_s);
    checklist.width = 1;
    checklist.cellText = [](const TableRows& rows, int row) -> QString {
        return catalogueRow(rows, row).checklistLines.join(u'\n');
    };
    checklist.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows, int row) {
        cataloguePaintLines(painter, option, catalogueRow(rows, row).checklistLines);
    };
    columns.push_back(std::move(checklist));

    CellWidget description;
    description.columnName = loc(u"description"_s, u"global"_s);
    description.width = 1;
    description.cellText = [](const TableRows& rows, int row) -> QString {
        return catalogueRow(rows, row).description;
    };
    description.cellPainter = [](QPainter& painter, const QStyleOptionViewItem& option, const TableRows& rows,
                                 int row) {
        painter.save();
        painter.setFont(option.font);
        painter.setPen(KitColors::kTextInk);
        AmountCells::paintLines(painter, QRectF(catalogueCell(option)), catalogueRow(rows, row).description, 3);
        painter.restore();
    };
    columns.push_back(std::move(description));

    CellWidget action;
    action.columnName = loc(u"action"_s, u"global"_s);
    action.width = 1;
    // The text, the painter and the cell editor make the same test, so without an activity editor
    // the column stays blank in all three.
    action.cellText = [](const TableRows&, int) -> QString {
        return Openers::current().activityEditor ? loc(u"use_template"_s) : QString();
    };
    // Drawn once per pixel ratio: every row shows the same button.
    auto looks = std::make_shared<std::map<qreal, QPixmap>>();
    action.cellPainter = [looks](QPainter& painter, const QStyleOptionViewItem& option, const TableRows&, int) {
        if (!Openers::current().activityEditor) return;
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
        auto found = looks->find(ratio);
        if (found == looks->end()) found = looks->emplace(ratio, catalogueUseLook(ratio)).first;
        const QSizeF size = found->second.deviceIndependentSize();
        // QRect::center() rounds down, which the added 1 makes up for. In a cell 120 wide starting
        // at 0 the centre is 59, so a 100 wide picture starts at 59 - 50 + 1 = 10 and leaves 10 on
        // both sides, where the centred real button lies too.
        painter.drawPixmap(
            QPointF(option.rect.center().x() - size.width() / 2 + 1, option.rect.center().y() - size.height() / 2 + 1),
            found->second);
    };
    action.cellEditor = [this](QWidget* parent, const TableRows& rows, int row) -> QWidget* {
        if (!Openers::current().activityEditor) return nullptr;
        return makeUseButton(parent, catalogueRow(rows, row));
    };
    columns.push_back(std::move(action));
    settings.engine.columns = std::move(columns);

    settings.rowTestId = [](const TableRows& rows, int row) -> QString {
        return u"tid_activity_name_"_s + catalogueRow(rows, row).name;
    };
    settings.onRowTap = [this](const TableRows& rows, int row) { editTemplate(catalogueRow(rows, row).item); };
    settings.headerAction = [this](QWidget* parent) -> QWidget* {
        // Without a template editor there is nothing the button could open, so the header gets
        // none.
        if (!Openers::current().templateEditor) return nullptr;
        auto* add = new ProgressButton({.testId = kLocPage + u"::add_activity_template"_s,
                                        .onPressed = [this] { addTemplate(); },
                                        .style = ButtonStyles::WARNING_OUTLINED(),
                                        .text = loc(u"add_activity_template"_s),
                                        .icon = kCatalogueAddGlyph,
                                        .height = 36,
                                        .width = 210},
                                       parent);
        // Only a manager adds to the family's catalogue.
        add->setEnabled(dependencies_.isManager && dependencies_.isManager());
        return add;
    };
    settings.bulkActions = [this](const TableRows& rows, const std::vector<int>& selected,
                                  std::function<void()>) -> QWidget* {
        std::vector<ActivityTemplate> items;
        items.reserve(selected.size());
        // The selected numbers are valid for these rows alone, so the templates are copied out now
        // and the button keeps them for its press.
        for (int row : selected) items.push_back(catalogueRow(rows, row).item);
        // Counted before the button is made: its initializers run in order, and the one for
        // onPressed moves the items away before the text needs their number.
        const int count = int(items.size());
        // Remembered so that a running deletion can switch the busy state of the current button.
        // One made in the middle of a deletion takes that state from deleting_.
        bulkDelete_ = new ProgressButton({.testId = u"app_constants::delete_confirmation_title"_s,
                                          .onPressed = [this, items = std::move(items)] { deleteTemplates(items); },
                                          .style = ButtonStyles::DANGER(),
                                          .text = ConfirmationTitle::item(QString::number(count)),
                                          .busy = deleting_,
                                          .icon = kCatalogueDeleteGlyph,
                                          .height = 32,
                                          .width = 120,
                                          .iconSize = 16});
        return bulkDelete_.data();
    };
    return settings;
}
