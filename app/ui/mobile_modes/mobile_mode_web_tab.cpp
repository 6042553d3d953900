/*
 * Builds the web part of a mode: three website choices, the category switches and domain lists of
 * two of them, and a table of devices with the state of the extension on each. Device updates,
 * catalogue loads and setMode() store what they bring and call rebuild(), which drops the content
 * widget and makes a new one from the fields. An edit runs the other way: a control calls a
 * setter, and write() changes mode_, redraws and only then sends the one field to the store. mode_
 * is what is shown and stored_ the last delivery, which a refused write brings back.
 */
#include "app/ui/mobile_modes/mobile_mode_web_tab.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/buttons/styled_section_button.h"
#include "app/widget/buttons/testable_controls.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/fields/radio_field.h"
#include "app/widget/fields/switch_field.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/material_icons.h"
#include "app/widget/panels/rounded_box.h"
#include "app/widget/panels/styled_expandable_panel.h"
#include "app/widget/prod/devices_text_widget.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kWebTabPage = u"mode_web"_s;
QString webLoc(const QString& key, const QString& pageKey = kWebTabPage) { return locText(pageKey, key); }

constexpr char16_t kWebGlobeGlyph = 0xe80b;       // public
constexpr char16_t kWebDeleteGlyph = 0xe872;      // delete
constexpr char16_t kWebShieldGlyph = 0xe9e0;      // shield
constexpr char16_t kWebDevicesGlyph = 0xe1b1;     // devices
constexpr char16_t kWebExpandMoreGlyph = 0xe5cf;  // expand_more
constexpr char16_t kWebExpandLessGlyph = 0xe5ce;  // expand_less
constexpr char16_t kWebCheckGlyph = 0xe5ca;       // check
constexpr char16_t kWebWarningGlyph = 0xe002;     // warning

// A task with nothing to do, so that the install button still gets one to run when no
// installOrShowGuide was given.
QCoro::Task<void> webTabNothing() { co_return; }

// Wraps each text in a Value, in the same order. An empty list gives an empty ValueList, which is
// what clearing the domains sends.
platform::Value webValueList(const QStringList& texts) {
    platform::ValueList list;
    for (const QString& text : texts) list.push_back(text);
    return list;
}

// A white box whose border has the choice's colour, faint unless it is chosen; a tap on
// it anywhere but its controls runs `onTap`.
class WebChoiceBox : public QWidget {
public:
    // Colour and choice are fixed for the life of the box. A new choice shows because rebuild()
    // makes new boxes.
    WebChoiceBox(QColor color, bool chosen, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), color_(color), chosen_(chosen), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Taken, so the release that makes the tap comes here.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is 1.5 wide and centred on its path, so it reaches 0.75 pixels outward. The
        // rectangle below is drawn 1 pixel in from the edge, which keeps the border from being cut
        // off.
        painter.setPen(QPen(chosen_ ? color_ : KitColors::withAlpha(color_, 0.1), 1.5));
        painter.setBrush(KitColors::kSurface);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only a left release that is still inside the box counts, so dragging off before letting
        // go cancels the tap. The call comes last because it can lead to rebuild(), which
        // schedules this very box for deletion.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
    }

private:
    QColor color_;
    bool chosen_;
    std::function<void()> onTap_;
};

// A plain QFrame line is drawn in the palette's WindowText colour, so that is the role to set for
// the tint.
QWidget* webDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, KitColors::kBorder);
    line->setPalette(palette);
    return line;
}

// Wrapping is on because the tab never scrolls sideways: a long translation has to grow in height
// instead.
QLabel* webText(const std::optional<QString>& id, const QString& text, QColor color, qreal size, int weight,
                QWidget* parent) {
    QLabel* label = TextT(id, text, TextStyle{.color = color, .fontSize = size, .fontWeight = weight}, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// The scroll area and column_ are made once and stay. Only content_, the widget inside column_, is
// replaced by rebuild().
MobileModeWebTab::MobileModeWebTab(Dependencies dependencies, QString modeId, UpdateMode updateMode, QWidget* parent)
    : ModeEditorTab(std::move(updateMode), parent), dependencies_(std::move(dependencies)), modeId_(std::move(modeId)) {
    setObjectName(u"tid_mode_web_tab"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget(scroll);
    column_ = new QVBoxLayout(host);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(12);
    scroll->setWidget(host);
    outer->addWidget(scroll);

    // Each dependency may be left empty and is tested before use. Subscribing comes after column_
    // is set, because the callback ends in rebuild(), which needs it even if the first call comes
    // at once.
    if (dependencies_.devices)
        devicesSubscription_ = dependencies_.devices([this](const std::optional<std::vector<Device>>& devices) {
            // An unknown device list is kept as an empty one, so the table then shows its text for
            // no devices.
            devices_ = devices.value_or(std::vector<Device>{});
            rebuild();
        });
    // Both loads are started here without one waiting for the other, so either may answer first.
    // The flag passed to takeCatalogue() tells the answers apart.
    if (dependencies_.loadCachedCatalogue)
        guarded(this, dependencies_.loadCachedCatalogue(),
                [this](const Catalogue& catalogue) { takeCatalogue(catalogue, false); });
    if (dependencies_.loadCatalogue)
        guarded(this, dependencies_.loadCatalogue(),
                [this](const Catalogue& catalogue) { takeCatalogue(catalogue, true); });
    // mode_ is still empty at this point, so the first drawing is the waiting label. It stays
    // until setMode() brings the mode.
    rebuild();
}

void MobileModeWebTab::setMode(const Profile& mode) {
    // A delivery with another id is ignored, while one without an id is taken.
    if (mode.id && *mode.id != modeId_) return;
    // Both copies are set, so a delivery also replaces edits that so far were only in mode_.
    stored_ = mode;
    mode_ = mode;
    rebuild();
}

void MobileModeWebTab::takeCatalogue(const Catalogue& catalogue, bool fetched) {
    // The fetched catalogue is the newest there is: a cached copy arriving late must not
    // replace it.
    if (!fetched && catalogueFetched_) return;
    // An empty cached answer does not push out a catalogue that has entries. An empty fetched
    // answer is taken, and then only the categories the mode itself names keep a row.
    if (!fetched && catalogue.empty() && !catalogue_.empty()) return;
    if (fetched) catalogueFetched_ = true;
    catalogue_ = catalogue;
    rebuild();
}

// With a catalogue of adult, games and a mode that names games, old, the rows are adult, games,
// old. Keeping the id the catalogue lacks lets the user still switch it off. An id that the mode
// names twice gets one row.
QStringList MobileModeWebTab::categoryRows(const Catalogue& catalogue, const QStringList& chosen) {
    QStringList rows;
    for (const WebBlockCategory& category : catalogue) rows.append(category.id);
    for (const QString& id : chosen)
        if (!rows.contains(id)) rows.append(id);
    return rows;
}

std::vector<Device> MobileModeWebTab::listedDevices(const std::vector<Device>& devices) {
    std::vector<Device> listed;
    // A device has to be mobile or desktop, and one used only by a parent is left out even then.
    for (const Device& device : devices)
        if ((device.isMobile() || device.isDesktop()) && device.deviceUsageType != DeviceUsageType::ONLY_PARENT)
            listed.push_back(device);
    // The comparison turns "installed" into 0 or 1, and an unknown state counts as 0. The sort is
    // stable, so A installed, B not, C installed, D not becomes B, D, A, C. This puts the devices
    // that need action in the rows that stay visible when the table is collapsed.
    std::stable_sort(listed.begin(), listed.end(), [](const Device& a, const Device& b) {
        return int(a.vantorelInstalled() == true) < int(b.vantorelInstalled() == true);
    });
    return listed;
}

// Only this one id has a name of its own, and any other is shown as it stands. choiceSection()
// lowers the case, so the row reads "adult content" inside its sentence.
QString MobileModeWebTab::categoryName(const QString& id) {
    if (id == u"adult"_s) return u"Adult content"_s;
    return id;
}

// The one way by which edits reach the store. `change` is applied to the shown mode while `key`
// and `value` are what is sent, so a caller must make them speak of the same field: nothing here
// compares them.
void MobileModeWebTab::write(const Profile::Changes& change, const QString& key, const platform::Value& value) {
    // The id is the address of the write. Without a mode or an id the edit is dropped before it is
    // shown.
    if (!mode_ || !mode_->id) return;
    // The edit is shown before the store answers, so the controls react at once and a second edit
    // starts from the first one's result.
    mode_ = mode_->copyWith(change);
    rebuild();
    // Without a writer the edit stays on the screen and goes no further.
    if (!dependencies_.writeMode) return;
    guarded(this, dependencies_.writeMode(*mode_->id, platform::ValueMap{{key, value}}), [this](bool written) {
        // On success nothing is left to do here, since mode_ already holds the change.
        if (written) return;
        if (dependencies_.showToast)
            dependencies_.showToast(locText(u"page_modes_view"_s, u"message_save_failed"_s), ToastType::ERROR);
        // Nothing new will come from the store: show what it holds.
        if (stored_) {
            // The whole last delivery is put back, not just the refused field. Before the first
            // delivery there is nothing to go back to, hence the test.
            mode_ = stored_;
            rebuild();
        }
    });
}

// Writes the choice alone. The category and domain lists of the other choices stay in the mode, so
// going back to one finds its lists unchanged.
void MobileModeWebTab::setWebManageMode(WebManageMode mode) {
    write({.webManageMode = mode}, u"webManageMode"_s, name(mode));
}

// Takes the complete new list, not a difference, and an empty one clears it. The blocked and
// allowed lists are separate fields, so a change to one never touches the other.
void MobileModeWebTab::updateDomains(WebDomainsViewType type, const QStringList& domains) {
    if (type == WebDomainsViewType::BLOCKED)
        write({.webBlockedDomains = domains}, u"webBlockedDomains"_s, webValueList(domains));
    else
        write({.webAllowedDomains = domains}, u"webAllowedDomains"_s, webValueList(domains));
}

// Like updateDomains(), this replaces the full list. toggleCategory() works the new list out from
// the current one.
void MobileModeWebTab::updateCategories(WebDomainsViewType type, const QStringList& ids) {
    if (type == WebDomainsViewType::BLOCKED)
        write({.webBlockedCategories = ids}, u"webBlockedCategories"_s, webValueList(ids));
    else
        write({.webAllowedCategories = ids}, u"webAllowedCategories"_s, webValueList(ids));
}

void MobileModeWebTab::toggleCategory(WebDomainsViewType type, const QString& id, bool on) {
    if (!mode_) return;
    // Starts from mode_, not stored_, so that quick taps add up: from adult, switching on games
    // and then chat sends adult, games and next adult, games, chat, even if the first write has
    // not been answered.
    QStringList ids = type == WebDomainsViewType::BLOCKED ? mode_->webBlockedCategories : mode_->webAllowedCategories;
    if (on) {
        // Switching on an id that is already there adds no second copy, and switching off below
        // removes each copy. The list is written in both cases, changed or not.
        if (!ids.contains(id)) ids.append(id);
    } else {
        ids.removeAll(id);
    }
    updateCategories(type, ids);
}

void MobileModeWebTab::manageDomains(WebDomainsViewType type) {
    if (!mode_) return;
    // A copy is taken because mode_ can be replaced while the editor is open.
    const QStringList domains =
        type == WebDomainsViewType::BLOCKED ? mode_->webBlockedDomains : mode_->webAllowedDomains;
    // The editor is opened from the button of this list, looked up by name. rebuild() blanks the
    // names in the old content so that this finds the present button. If none is found, the tab
    // itself serves.
    QWidget* from = findChild<QWidget*>(type == WebDomainsViewType::BLOCKED ? u"tid_manage_blocked_domains"_s
                                                                             : u"tid_manage_allowed_domains"_s);
    auto editing = dependencies_.editDomains ? dependencies_.editDomains(from ? from : this, type, domains)
                                             : ManageWebDomainsView::open(from ? from : this, type, domains);
    guarded(this, std::move(editing), [this, type](const std::optional<QStringList>& answer) {
        // No answer means that nothing changes. An empty list is an answer, though, and clears the
        // domains.
        if (answer) updateDomains(type, *answer);
    });
}

// A matter of view only: the flag is not written to the store. It is a field of the tab, so it
// outlives the rebuild that shows it.
void MobileModeWebTab::toggleShowAllDevices() {
    showAllDevices_ = !showAllDevices_;
    rebuild();
}

// Replaces all content below the scroll area. It often runs inside the click handler of a widget
// it is replacing, so the old content is hidden now and deleted later, from the event loop.
void MobileModeWebTab::rebuild() {
    if (content_) {
        // Until that deletion the old widgets are still children of the tab. Blanking their names
        // keeps findChild() from returning one of them in place of its successor.
        for (QObject* child : content_->findChildren<QObject*>()) child->setObjectName(QString());
        content_->hide();
        content_->deleteLater();
    }
    // content_ has to be set before the sections are built, because they use it as their parent.
    content_ = new QWidget(column_->parentWidget());
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The section builders read mode_ without testing it, so they may be called only in the other
    // branch.
    if (!mode_) {
        auto* spinner = webText(u"tid_mode_web_waiting"_s, QString(), KitColors::kPrimary, 14, 400, content_);
        spinner->setFixedSize(50, 50);
        column->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        column->addWidget(whereRulesWorkSection());
        column->addWidget(allAllowedSection());
        column->addWidget(choiceSection(WebDomainsViewType::BLOCKED));
        column->addWidget(choiceSection(WebDomainsViewType::ALLOWED));
    }
    column->addStretch(1);
    column_->addWidget(content_);
}

QWidget* MobileModeWebTab::allAllowedSection() {
    const bool chosen = mode_->webManageMode == WebManageMode::ALL_WEBSITES_ALLOWED;
    const QColor color = KitColors::kWebAllowedGreen;
    // The box and its radio share this handler, so a tap on either makes the same choice.
    auto choose = [this] { setWebManageMode(WebManageMode::ALL_WEBSITES_ALLOWED); };
    auto* box = new WebChoiceBox(color, chosen, choose, content_);
    box->setObjectName(u"tid_web_all_allowed"_s);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    // The bool is ignored: a tap on a radio means "this one", and tapping the chosen one again
    // does not switch it off.
    auto* radio = new RadioField({.value = chosen, .onChanged = [choose](bool) { choose(); }, .fillColor = color}, box);
    radio->setObjectName(u"tid_web_all_allowed_radio"_s);
    radio->setAccessibleName(webLoc(u"all_allowed_title"_s));
    row->addWidget(radio, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(webText(std::nullopt, webLoc(u"all_allowed_title"_s), color, 16, 700, box));
    texts->addWidget(
        webText(std::nullopt, webLoc(u"all_allowed_description"_s), KitColors::kTextSecondary, 14, 400, box));
    row->addLayout(texts, 1);
    return box;
}

// Builds both restricted choices from one body of code. For BLOCKED it takes
// RESTRICT_SOME_WEBSITES, red and the mode's blocked lists, otherwise ALLOW_SOME_WEBSITES, blue
// and the allowed ones. A new difference between the two belongs on the `blocked` flag.
QWidget* MobileModeWebTab::choiceSection(WebDomainsViewType type) {
    const bool blocked = type == WebDomainsViewType::BLOCKED;
    const WebManageMode value = blocked ? WebManageMode::RESTRICT_SOME_WEBSITES : WebManageMode::ALLOW_SOME_WEBSITES;
    const bool chosen = mode_->webManageMode == value;
    const QColor color = blocked ? KitColors::kWebBlockRed : KitColors::kWebAllowBlue;
    const QString typeName = blocked ? u"BLOCKED"_s : u"ALLOWED"_s;
    auto choose = [this, value] { setWebManageMode(value); };

    auto* box = new WebChoiceBox(color, chosen, choose, content_);
    box->setObjectName(blocked ? u"tid_web_block_some"_s : u"tid_web_allow_only"_s);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 8, 16, 8);

    // The body: the category switches, the list button, the clear button.
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 8, 0, 16);
    bodyColumn->setSpacing(8);
    const QStringList chosenIds = blocked ? mode_->webBlockedCategories : mode_->webAllowedCategories;
    // Until the catalogue arrives, the rows are just the ids the mode already names, so its
    // present picks can be seen and switched off.
    for (const QString& id : categoryRows(catalogue_, chosenIds)) {
        auto* line = new QHBoxLayout;
        const QString label = StringExtensions::inject(webLoc(blocked ? u"block_category"_s : u"allow_category"_s),
                                                       categoryName(id).toLower());
        line->addWidget(webText(std::nullopt, label, KitColors::kTextMuted, 14, 400, body), 1);
        // The handler keeps its own copy of the id, because the switch lives on after this loop.
        auto* toggle = new SwitchField(
            {.value = chosenIds.contains(id),
             .onChanged = [this, type, id](bool on) { toggleCategory(type, id, on); },
             .activeColor = blocked ? std::optional<QColor>(KitColors::kWebBlockRed) : std::nullopt},
            body);
        // A category has the same switch name in both sections, so a search for it must start from
        // the section's box.
        toggle->setObjectName(u"tid_category_switch_"_s + id);
        toggle->setAccessibleName(label);
        line->addWidget(toggle);
        bodyColumn->addLayout(line);
    }

    const QStringList domains = blocked ? mode_->webBlockedDomains : mode_->webAllowedDomains;
    auto* summary = new QWidget;
    auto* summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(0);
    // No domains gives the label with 0, two give "a.com, b.com", and five give the first two with
    // a trailing space, followed by a badge for the other 3.
    QString summaryText;
    if (domains.isEmpty())
        summaryText = StringExtensions::inject(locText(u"page_app_categories"_s, u"ios_domains_label"_s), u"0"_s);
    else if (domains.size() <= 2)
        summaryText = domains.join(u", "_s);
    else
        summaryText = domains.mid(0, 2).join(u", "_s) + u' ';
    summaryRow->addWidget(webText(u"tid_domains_summary_"_s + typeName, summaryText, KitColors::kTextSecondary, 14,
                                  400, summary));
    if (domains.size() > 2)
        summaryRow->addWidget(new StatusBadge(
            {.text = StringExtensions::inject(locText(u"page_app_categories"_s, u"plus_more"_s),
                                              QString::number(domains.size() - 2)),
             .color = color,
             .testId = u"tid_domains_more_"_s + typeName},
            summary));
    summaryRow->addStretch(1);
    const QString listTitle = webLoc(blocked ? u"blocked_websites_title"_s : u"allowed_websites_title"_s);
    // The title and the summary are made without a parent of their own and are handed to the
    // button as its content.
    auto* button = new StyledSectionButton(
        {.testId = blocked ? u"tid_manage_blocked_domains"_s : u"tid_manage_allowed_domains"_s,
         .glyph = kWebGlobeGlyph,
         .iconColor = color,
         .content = {webText(std::nullopt, listTitle, KitColors::kText, 16, 600, nullptr), summary},
         .onTap = [this, type] { manageDomains(type); }},
        body);
    bodyColumn->addWidget(button);

    // The clear button exists only while there is something to clear. It empties the list at once,
    // without a question.
    if (!domains.isEmpty()) {
        auto* clear = new QPushButton(MaterialIcons::icon(kWebDeleteGlyph, 18, KitColors::kRed),
                                      locText(u"page_app_categories"_s, u"clear"_s), body);
        clear->setObjectName(u"tid_clear_domains_"_s + typeName);
        clear->setFlat(true);
        clear->setCursor(Qt::PointingHandCursor);
        QPalette palette = clear->palette();
        palette.setColor(QPalette::ButtonText, KitColors::kRed);
        clear->setPalette(palette);
        QObject::connect(clear, &QPushButton::clicked, this, [this, type] { updateDomains(type, {}); });
        bodyColumn->addWidget(clear, 0, Qt::AlignRight);
    }

    // The panel gets a function, not a finished header, as the arrow depends on whether it is
    // expanded. Everything is captured by value because the function can run after choiceSection()
    // has returned.
    auto header = [chosen, color, blocked, choose, box](bool expanded) -> QWidget* {
        auto* head = new QWidget;
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(0, 8, 0, 8);
        auto* radio =
            new RadioField({.value = chosen, .onChanged = [choose](bool) { choose(); }, .fillColor = color}, head);
        radio->setObjectName(blocked ? u"tid_web_block_some_radio"_s : u"tid_web_allow_only_radio"_s);
        radio->setAccessibleName(webLoc(blocked ? u"block_some_title"_s : u"allow_only_title"_s));
        row->addWidget(radio, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(
            webText(std::nullopt, webLoc(blocked ? u"block_some_title"_s : u"allow_only_title"_s), color, 16, 700, head),
            1);
        titleRow->addWidget(InputField::makeIcon(expanded ? kWebExpandLessGlyph : kWebExpandMoreGlyph, 22,
                                                 KitColors::kIconDark));
        texts->addLayout(titleRow);
        texts->addWidget(webText(std::nullopt, webLoc(blocked ? u"block_some_subtitle"_s : u"allow_only_subtitle"_s),
                                 KitColors::kTextSecondary, 14, 400, head));
        row->addLayout(texts, 1);
        (void)box;
        return head;
    };
    // Each rebuild() makes a new panel that starts open only for the mode's current choice.
    auto* panel = new StyledExpandablePanel(
        {.testId = blocked ? u"tid_block_some_websites_expandable"_s : u"tid_allow_only_websites_expandable"_s,
         .expanded = chosen,
         .headerBuilder = header,
         .body = body,
         .radius = 12},
        box);
    boxColumn->addWidget(panel);
    return box;
}

QWidget* MobileModeWebTab::whereRulesWorkSection() {
    auto* box = new RoundedBox(content_);
    box->setObjectName(u"tid_where_rules_work"_s);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(InputField::makeIcon(kWebShieldGlyph, 22, KitColors::kPrimary));
    titleRow->addWidget(webText(std::nullopt, webLoc(u"where_rules_work_title"_s), KitColors::kText, 16, 700, box), 1);
    column->addLayout(titleRow);
    column->addWidget(
        webText(std::nullopt, webLoc(u"where_rules_work_description"_s), KitColors::kTextSecondary, 14, 400, box));

    // Filtered and sorted here on each rebuild, while devices_ keeps the list as it was delivered.
    const std::vector<Device> listed = listedDevices(devices_);
    const bool anyInstalled = std::any_of(listed.begin(), listed.end(),
                                          [](const Device& d) { return d.vantorelInstalled() == true; });
    // The banner is for the case where no listed device has the extension. With one of four
    // installed it is absent, and the rows show which ones lack it.
    if (!listed.empty() && !anyInstalled) {
        auto* banner = new RoundedBox(box, KitColors::withAlpha(KitColors::kWebWarningOrange, 0.1), Qt::transparent);
        banner->setObjectName(u"tid_vantorel_missing_banner"_s);
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(12, 8, 12, 8);
        row->addWidget(InputField::makeIcon(kWebWarningGlyph, 20, KitColors::kWebWarningOrange), 0, Qt::AlignTop);
        row->addWidget(
            webText(std::nullopt, webLoc(u"vantorel_missing_banner"_s), KitColors::kWebWarningOrange, 14, 500, banner),
            1);
        column->addWidget(banner);
    }
    // With nothing to list, the section ends here, without the table header or the toggle.
    if (listed.empty()) {
        column->addWidget(webText(u"tid_vantorel_no_devices"_s, webLoc(u"vantorel_no_devices"_s),
                                  KitColors::kTextSecondary, 14, 400, box));
        return box;
    }

    auto* header = new QHBoxLayout;
    header->addWidget(InputField::makeIcon(kWebDevicesGlyph, 20, KitColors::kTextSecondary));
    header->addWidget(webText(std::nullopt, locText(u"global"_s, u"device"_s), KitColors::kTextSecondary, 14, 600, box),
                      1);
    // The same width of 104 is set for the cell in deviceRow(), which lines the heading up with
    // the column below it. Change both together.
    auto* extension = new QWidget(box);
    extension->setFixedWidth(104);
    auto* extensionRow = new QHBoxLayout(extension);
    extensionRow->setContentsMargins(0, 0, 0, 0);
    extensionRow->addWidget(
        webText(std::nullopt, webLoc(u"vantorel_header"_s), KitColors::kTextSecondary, 14, 600, extension), 1);
    header->addWidget(extension);
    column->addLayout(header);

    // With a limit of 3, three devices are all shown and get no toggle. Four show three rows and a
    // toggle, until showAllDevices_ is set.
    const bool collapsible = listed.size() > std::size_t(kCollapsedDevices);
    const std::size_t shown = collapsible && !showAllDevices_ ? std::size_t(kCollapsedDevices) : listed.size();
    for (std::size_t i = 0; i < shown; ++i) {
        column->addWidget(webDivider(box));
        column->addWidget(deviceRow(listed[i], box));
    }
    if (collapsible) {
        column->addWidget(webDivider(box));
        // The number in the text is the count of all listed devices, not of the hidden ones.
        const QString text = showAllDevices_
                                 ? webLoc(u"show_less"_s)
                                 : StringExtensions::inject(webLoc(u"show_all_devices"_s), QString::number(listed.size()));
        auto* toggle = new QPushButton(
            MaterialIcons::icon(showAllDevices_ ? kWebExpandLessGlyph : kWebExpandMoreGlyph, 20, KitColors::kPrimary),
            text, box);
        toggle->setObjectName(u"tid_vantorel_devices_toggle"_s);
        toggle->setFlat(true);
        toggle->setCursor(Qt::PointingHandCursor);
        QObject::connect(toggle, &QPushButton::clicked, this, [this] { toggleShowAllDevices(); });
        column->addWidget(toggle, 0, Qt::AlignLeft);
    }
    return box;
}

QWidget* MobileModeWebTab::deviceRow(const Device& device, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(u"tid_vantorel_device_"_s + device.id);
    row->setFixedHeight(48);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(DevicesTextWidget::single(device, row), 1, Qt::AlignVCenter);
    auto* cell = new QWidget(row);
    cell->setFixedWidth(104);
    auto* cellRow = new QHBoxLayout(cell);
    cellRow->setContentsMargins(0, 0, 0, 0);
    // The same test as in the sort and the banner: a device whose state is unknown gets the
    // install button, not the pill.
    if (device.vantorelInstalled() == true) {
        auto* pill = new RoundedBox(cell, KitColors::withAlpha(KitColors::kGreen, 0.1), Qt::transparent);
        auto* pillRow = new QHBoxLayout(pill);
        pillRow->setContentsMargins(8, 2, 8, 2);
        pillRow->setSpacing(4);
        pillRow->addWidget(InputField::makeIcon(kWebCheckGlyph, 16, KitColors::kGreen));
        pillRow->addWidget(webText(u"tid_vantorel_installed_"_s + device.id, webLoc(u"installed"_s), KitColors::kGreen,
                                   13, 600, pill));
        cellRow->addWidget(pill, 0, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        // Chooses the button's label only, since the press makes the same call for either kind of
        // device. Without isCurrentDevice, each device gets the guide label.
        const bool here = dependencies_.isCurrentDevice && dependencies_.isCurrentDevice(device);
        // The handler holds a copy of the device. The reference passed in points into a local list
        // of whereRulesWorkSection(), which is gone once that returns.
        auto* button = new ProgressButton(
            {.testId = u"tid_vantorel_install_"_s + device.id,
             // Not a coroutine itself: the button, and this lambda, may go while it runs.
             .onPressedAsync = [this, device]() -> QCoro::Task<void> {
                 if (dependencies_.installOrShowGuide) return dependencies_.installOrShowGuide(this, device);
                 return webTabNothing();
             },
             .style = ButtonStyles::WARNING_OUTLINED(),
             .text = locText(u"page_device_view"_s, here ? u"btn_install"_s : u"btn_fix_guide"_s),
             .height = 28,
             .width = 92},
            cell);
        cellRow->addWidget(button, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    line->addWidget(cell);
    return row;
}
