/*
 * Shows one activity as a card with its picture, status, reward, bonuses, checklist and tags, and
 * offers the actions its viewer may take. Streams and finished reads store their value in a member
 * and call rebuild(), which throws the old card away and builds a new one, or a spinner while the
 * activity, bonuses or avatars are still awaited. Actions run as coroutines that call the injected
 * dependencies, and after each wait they check that the dialog still exists. Completing,
 * rejecting, undoing and deleting close the card on success; editing reads the activity again and
 * redraws it. A checklist mark is the exception to the full rebuild: it changes the held copy, is
 * sent on, and recolours just its own row.
 */
#include "app/dialogs/activity/mobile_preview_activity.h"

#include "app/constants/app_constants.h"
#include "app/constants/confirmation.h"
#include "app/extensions/date_time_extensions.h"
#include "app/extensions/string_extensions.h"
#include "app/extensions/timestamp_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/buttons/ks_icon_button.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/dialogs/mobile_confirm_dialog.h"
#include "app/widget/due_time/due_time_widget.h"
#include "app/widget/guarded.h"
#include "app/widget/labels/activity_rewards.h"
#include "app/widget/labels/status_badge.h"
#include "app/widget/markdown/markdown_text.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/blurred_popup.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/tags/chip_flow_layout.h"
#include "app/widget/tags/tags_suggest.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"
#include "app/widget/user_card/activity_image_widget_new.h"
#include "app/widget/user_card/avatar_image_widget_new.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using PreviewActivityActions::FootButton;
using PreviewActivityActions::HeadAction;

namespace {

// loc() takes the key first and the page second, while locText() takes the page first. Swapping
// them still compiles, as both are strings.
const QString kLocPage = u"mobile_preview_activity"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// Glyphs of the Material Icons font.
constexpr char16_t kPreviewReplayGlyph = 0xe042;
constexpr char16_t kPreviewClockGlyph = 0xe8b5;
constexpr char16_t kPreviewTickGlyph = 0xe5ca;
constexpr char16_t kPreviewTickCircleGlyph = 0xe86c;
constexpr char16_t kPreviewUndoGlyph = 0xe166;
constexpr char16_t kPreviewEditGlyph = 0xe3c9;
constexpr char16_t kPreviewThumbUpGlyph = 0xe8dc;
constexpr char16_t kPreviewThumbDownGlyph = 0xe8db;
constexpr char16_t kPreviewCalendarGlyph = 0xe935;
constexpr char16_t kPreviewBellGlyph = 0xe7f4;
constexpr char16_t kPreviewNoBonusGlyph = 0xe14b;

const QColor kPreviewRejectedColor = KitColors::kHealthOffline;
const QColor kPreviewPendingColor = KitColors::kApprovalPink;
const QColor kPreviewApprovedColor = KitColors::kChecklistDone;
const QColor kPreviewSharedColor = KitColors::kHealthOffline;
const QColor kPreviewTileBlue = KitColors::withAlpha(KitColors::kFilterBlue, 0.2);

// The title's label key written page::key, the start of the foot buttons' test ids.
const QString kPreviewTitleId = u"mobile_preview_activity::page_title"_s;

// The label is a fixed square 4 px larger than the glyph, so a 16 px icon takes 20 by 20 px in its
// row whatever the font's own metrics say.
QLabel* previewGlyph(char16_t glyph, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(MaterialIcons::glyph(glyph), parent);
    label->setFont(MaterialIcons::font(size));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    label->setFixedSize(size + 4, size + 4);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Names, tags and checklist texts come through here, so plain text is forced: markup typed into
// them is shown as written instead of being rendered. An empty id leaves the label without an
// object name, and the size is cut to whole pixels.
QLabel* previewText(const QString& id, const QString& text, const QColor& color, qreal size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    if (!id.isEmpty()) label->setObjectName(id);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(int(size));
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

// A missing date still gives a visible line, made of question marks, so callers need not test for
// it. Callers that would rather show nothing check the date themselves.
QString previewFriendlyDate(const std::optional<platform::Timestamp>& date) {
    if (!date) return u"?????"_s;
    return TZDateTimeExtensions::toFriendlyDateTime(TimestampExtensions::toDateTime(*date), true);
}

QString previewDateLine(const QString& key, const std::optional<platform::Timestamp>& date) {
    return StringExtensions::inject(locText(u"page_activity"_s, key), previewFriendlyDate(date));
}

// A rounded pill painted in one colour with a white glyph and white text.
class PreviewStatusPill : public QWidget {
public:
    PreviewStatusPill(const QColor& color, char16_t glyph, const QString& text, QWidget* parent)
        : QWidget(parent), color_(color), glyph_(glyph), text_(text) {
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The width is the left margin 8, the glyph 16, a gap of 4, the text and a right margin of 10.
    // A text 50 px wide gives a pill of 88 by 24. The size policy is fixed, so the layout gives
    // the pill just this size.
    QSize sizeHint() const override {
        const QFontMetrics metrics(textFont());
        return {8 + 16 + 4 + metrics.horizontalAdvance(text_) + 10, 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        // Half the height as radius turns the ends into half circles: 12 px at the hinted height
        // of 24.
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        painter.setPen(KitColors::kOnColour);
        painter.setFont(MaterialIcons::font(16));
        painter.drawText(QRect(8, 0, 16, height()), Qt::AlignCenter, MaterialIcons::glyph(glyph_));
        painter.setFont(textFont());
        // The text starts at 28, which is the 8 + 16 + 4 counted in sizeHint(). Changing one place
        // without the other cuts the text or leaves a gap.
        painter.drawText(QRect(28, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }

private:
    // Measuring and painting share this font. If they differed, the width from sizeHint() would no
    // longer fit the painted text.
    QFont textFont() const {
        QFont font = this->font();
        font.setPixelSize(12);
        font.setBold(true);
        return font;
    }
    QColor color_;
    char16_t glyph_;
    QString text_;
};

// The dark veil over a complete activity's picture, with a white disc holding its mark.
class PreviewPictureVeil : public QWidget {
public:
    PreviewPictureVeil(bool approved, QWidget* parent) : QWidget(parent), approved_(approved) {
        setObjectName(u"tid_preview_activity_veil"_s);
        // The veil covers the whole picture, so mouse events are let through to what lies under
        // it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool approved() const { return approved_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kTextInk, 0.5));
        painter.drawRoundedRect(rect(), 16, 16);
        const int side = 48;
        // QRect::center() rounds down for even sizes, and the + 1 makes up for it. In a picture
        // 100 px wide the centre is 49, the disc starts at 49 - 24 + 1 = 26 and covers 26 to 73,
        // which leaves 26 px on both sides.
        const QRect disc(rect().center().x() - side / 2 + 1, rect().center().y() - side / 2 + 1, side, side);
        painter.setBrush(KitColors::kSurface);
        painter.drawEllipse(disc);
        painter.setPen(approved_ ? kPreviewApprovedColor : kPreviewPendingColor);
        painter.setFont(MaterialIcons::font(30));
        painter.drawText(disc, Qt::AlignCenter,
                         MaterialIcons::glyph(approved_ ? kPreviewTickGlyph : kPreviewClockGlyph));
    }

private:
    bool approved_;
};

// The white "photo" tag in the corner of the evidence photo.
QWidget* previewPhotoTag(QWidget* parent) {
    auto* tag = previewText(u"tid_preview_photo_tag"_s, loc(u"photo_confirmation"_s), KitColors::kText, 12, parent);
    tag->setWordWrap(false);
    tag->setAutoFillBackground(true);
    QPalette colours = tag->palette();
    colours.setColor(QPalette::Window, KitColors::kSurface);
    tag->setPalette(colours);
    tag->setContentsMargins(8, 4, 8, 4);
    // The tag is placed by hand and not by a layout, so it has to take its final size here, before
    // the photo reads its width.
    tag->adjustSize();
    return tag;
}

// A square picture that keeps its tag in its upper right corner.
class PreviewEvidencePhoto : public QWidget {
public:
    PreviewEvidencePhoto(const QString& url, int side, QWidget* parent) : QWidget(parent) {
        setObjectName(u"tid_preview_evidence_photo"_s);
        setFixedSize(side, side);
        picture_ = new ActivityImageWidgetNew({.imageUrl = url, .radius = 16, .size = side, .noBorder = true}, this);
        picture_->setGeometry(rect());
        tag_ = previewPhotoTag(this);
        // Measured from the right edge: with a side of 300 and a tag 80 px wide, x is 300 - 80 -
        // 12 = 208, which leaves a gap of 12 px on the right, the same as at the top. The tag is
        // created after the picture, so it is stacked above it.
        tag_->move(side - tag_->width() - 12, 12);
    }

private:
    QWidget* picture_ = nullptr;
    QWidget* tag_ = nullptr;
};

// The light grey box with rounded corners that holds the bonuses, the checklist and the tags.
class PreviewDetailsBox : public QWidget {
public:
    explicit PreviewDetailsBox(QWidget* parent) : QWidget(parent) { setObjectName(u"tid_preview_details_box"_s); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::kSurfaceGrey);
        painter.drawRoundedRect(rect(), 12, 12);
    }
};

}  // namespace

// A thumb of a checklist row: its glyph in the colour of the row's mark.
class PreviewThumbButton : public QAbstractButton {
public:
    PreviewThumbButton(char16_t glyph, const QString& name, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
        setAccessibleName(name);
        setToolTip(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // The colour doubles as the state: kControlOff means unlit and any other colour counts as lit.
    // An off state in a second colour would therefore be reported as a set mark.
    void setColour(const QColor& colour) {
        colour_ = colour;
        // Whether the mark it stands for is set, for screen readers and tests.
        setProperty("lit", colour != KitColors::kControlOff);
        update();
    }
    const QColor& colour() const { return colour_; }
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(colour_);
        painter.setFont(MaterialIcons::font(22));
        painter.drawText(rect(), Qt::AlignCenter, MaterialIcons::glyph(glyph_));
        // The button paints itself completely, so keyboard focus would not be visible without this
        // ring. It is drawn 1 px inside the edge so that the pen is not cut off.
        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(KitColors::kPrimary, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    char16_t glyph_;
    QColor colour_ = KitColors::kControlOff;
};

// One checklist item: the two thumbs and the text, its marks redrawn in place.
class PreviewChecklistRow : public QWidget {
public:
    // The row doesn't change its own mark when tapped. It asks through onAsk, and the owner calls
    // setMark() once it has accepted the change, so a refused tap leaves the row as it was.
    PreviewChecklistRow(const QString& text, std::optional<bool> mark, bool reacts,
                        std::function<void(std::optional<bool>)> onAsk, QWidget* parent)
        : QWidget(parent), onAsk_(std::move(onAsk)) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(8);
        const auto thumb = [&](char16_t glyph, const QString& id, bool up) {
            auto* button = new PreviewThumbButton(glyph, text, this);
            // Opened with the opener's own bar, the marks are only shown.
            if (reacts) {
                button->setObjectName(id + text);
                connect(button, &QAbstractButton::clicked, this, [this, up] { tap(up); });
            } else {
                button->setEnabled(false);
                button->setFocusPolicy(Qt::NoFocus);
            }
            row->addWidget(button);
            return button;
        };
        up_ = thumb(kPreviewThumbUpGlyph, u"tid_thumb_up_"_s, true);
        down_ = thumb(kPreviewThumbDownGlyph, u"tid_thumb_down_"_s, false);
        text_ = previewText(u"tid_checklist_"_s + text, text, KitColors::kText, 14, this);
        row->addWidget(text_, 1);
        setMark(mark);
    }

    std::optional<bool> mark() const { return mark_; }
    // The mark has three states. Comparing an empty optional with true or with false gives false
    // both times, so an open item lights neither thumb and its text is not struck out. Testing
    // with !mark instead would mix up open and not done.
    void setMark(std::optional<bool> mark) {
        mark_ = mark;
        recolour(up_, mark == true ? kPreviewApprovedColor : KitColors::kControlOff);
        recolour(down_, mark == false ? KitColors::kChecklistNotDone : KitColors::kControlOff);
        QFont font = text_->font();
        font.setStrikeOut(mark == false);
        text_->setFont(font);
    }
    QColor thumbColour(bool up) const { return (up ? up_ : down_)->colour(); }

private:
    // With the mark at true, the up thumb asks for none and the down thumb asks for false
    // directly, without passing through the open state. From none, either thumb asks for its own
    // value.
    void tap(bool up) {
        // A lit thumb clears the mark; an unlit one sets it.
        if (up)
            onAsk_(mark_ == true ? std::nullopt : std::optional<bool>(true));
        else
            onAsk_(mark_ == false ? std::nullopt : std::optional<bool>(false));
    }
    static void recolour(PreviewThumbButton* button, const QColor& colour) { button->setColour(colour); }

    std::function<void(std::optional<bool>)> onAsk_;
    PreviewThumbButton* up_ = nullptr;
    PreviewThumbButton* down_ = nullptr;
    QLabel* text_ = nullptr;
    std::optional<bool> mark_;
};

// Either a mode rule or the no-rewards flag is enough, and a missing flag counts as false. The
// consequence strip and the due time both rely on this one answer.
bool MobilePreviewActivity::hasConsequence(const Activity& activity) {
    return activity.consequencesModeRuleId.has_value() || activity.consequencesNoRewards.value_or(false);
}

MobilePreviewActivity::MobilePreviewActivity(Dependencies dependencies, Arguments arguments, QWidget* parent)
    : DialogFrame(parent),
      dependencies_(std::move(dependencies)),
      actionsBuilder_(std::move(arguments.actionsBuilder)),
      showAssignees_(arguments.showAssignees),
      displayed_(std::move(arguments.activity)) {
    setObjectName(u"tid_preview_activity"_s);
    setTitle(loc(u"page_title"_s));
    setMaximumWidth(kMaxWidth);
    setPreferredWidth(kMaxWidth);
    setEscapeAction([this] { closeWith(); });
    // However the dialog finishes, its host hears closeRequested, so it need not tell the close
    // icon, Esc and a completed action apart.
    connect(this, &DialogFrame::finished, this, [this] { Q_EMIT closeRequested(); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 16, 0, 0);
    column_->setSpacing(0);
    // The streams give their current values at once: one card is built after them.
    constructing_ = true;

    // Runs while constructing_ is set. When there is no parent to read, parentLoaded_ is settled
    // here and the first card already has its final head actions; otherwise the head is redrawn
    // when the reading ends.
    readParentSchedule();
    if (dependencies_.facts.isManager)
        subscriptions_.add(dependencies_.facts.isManager([this](const std::optional<bool>& manager) {
            manager_ = manager.value_or(false);
            rebuild();
        }));
    if (dependencies_.bonuses)
        subscriptions_.add(dependencies_.bonuses([this](const std::optional<std::vector<Bonus>>& bonuses) {
            bonuses_ = bonuses;
            rebuild();
        }));
    if (dependencies_.selectedAvatar)
        subscriptions_.add(dependencies_.selectedAvatar([this](const std::optional<Avatar>& avatar) {
            selectedAvatar_ = avatar;
            rebuild();
        }));
    if (dependencies_.avatars)
        subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
            avatars_ = avatars;
            rebuild();
        }));
    // Must be cleared before the call below, since rebuild() returns at once while it is set. From
    // here on each new value from a stream replaces the card.
    constructing_ = false;
    rebuild();
}

// An empty actionsBuilder means that the card uses its own foot buttons and that its checklist
// reacts to taps.
MobilePreviewActivity::MobilePreviewActivity(Dependencies dependencies, Activity activity, bool showAssignees,
                                             QWidget* parent)
    : MobilePreviewActivity(
          std::move(dependencies),
          Arguments{.activity = std::move(activity), .actionsBuilder = {}, .showAssignees = showAssignees}, parent) {}

// The stream callbacks capture this and call rebuild(), so they are dropped before the members go.
MobilePreviewActivity::~MobilePreviewActivity() { subscriptions_.clear(); }

QCoro::Task<void> MobilePreviewActivity::open(QWidget* from, Dependencies dependencies, Arguments arguments) {
    auto* preview = new MobilePreviewActivity(std::move(dependencies), std::move(arguments));
    auto showing = PopupStack::showInPopup(from, preview);
    // The popup's result is not passed on: the caller learns that the card has closed, but not
    // whether an action was taken.
    co_await std::move(showing);
}

void MobilePreviewActivity::readParentSchedule() {
    if (!displayed_) return;
    // Without a family nothing can be read: the head stays without actions.
    if (!dependencies_.canReadActivities || !dependencies_.canReadActivities()) return;
    // An activity without a parent schedule, or a program without a reader, has nothing to wait
    // for, so the parent counts as loaded although parent_ stays empty.
    const std::optional<QString> parentId = displayed_->parentScheduleId;
    if (!parentId || !dependencies_.readActivity) {
        parentLoaded_ = true;
        return;
    }
    auto reading = dependencies_.readActivity(*parentId);
    // An empty answer also sets parentLoaded_. The flag says that the question is settled, not
    // that a parent was found, so code that needs the parent tests parent_ itself.
    guarded(this, std::move(reading), [this](const std::optional<Activity>& parent) {
        parent_ = parent;
        parentLoaded_ = true;
        rebuild();
    });
}

// All three values are required, and an empty optional differs from an empty list: a family with
// no bonuses has a value and doesn't keep the spinner up. editActivity() empties displayed_ to
// bring the spinner back.
bool MobilePreviewActivity::waiting() const { return !displayed_ || !bonuses_ || !avatars_; }

// The rules for who may do what give the full list, and entries that the injected dependencies
// cannot carry out are then taken away. An entry left in without its dependency would be a button
// that does nothing.
std::vector<PreviewActivityActions::HeadEntry> MobilePreviewActivity::headActions() const {
    if (!displayed_) return {};
    std::vector<PreviewActivityActions::HeadEntry> entries = PreviewActivityActions::headActions(
        *displayed_, parent_, parentLoaded_, bool(actionsBuilder_),
        {.manager = manager_,
         .selectedAvatarId = selectedAvatar_ ? std::optional<QString>(selectedAvatar_->id) : std::nullopt});
    // Without an editor in this program there is nothing to edit with.
    if (!dependencies_.editActivity)
        std::erase_if(entries, [](const auto& entry) { return entry.action == HeadAction::edit; });
    // Without the scheduled-occurrence dialog only a stored occurrence can be deleted.
    if (!dependencies_.deleteScheduled && !displayed_->id)
        std::erase_if(entries, [](const auto& entry) { return entry.action == HeadAction::remove; });
    return entries;
}

std::vector<FootButton> MobilePreviewActivity::footButtons() const {
    if (!displayed_) return {};
    return PreviewActivityActions::footButtons(manager_, displayed_->status);
}

// Empty until both the activity and the family's avatars have arrived, so an empty list alone
// doesn't prove that nobody is assigned.
std::vector<Avatar> MobilePreviewActivity::assignedAvatars() const {
    if (!displayed_ || !avatars_) return {};
    return displayed_->getAssignedAvatarList(*avatars_);
}

void MobilePreviewActivity::toast(const QString& text, ToastType type) const {
    if (dependencies_.showToast) dependencies_.showToast(text, type);
}

// The failure's own text goes to the log only; the viewer gets a general, translated message.
void MobilePreviewActivity::failed(const QString& failure) const {
    if (dependencies_.facts.logError) dependencies_.facts.logError(u"MobilePreviewActivity: "_s + failure);
    toast(loc(u"action_failed"_s), ToastType::ERROR);
}

// Builds the content from the members alone, so it can be called after any change to them, in any
// order. Whatever exists just in the widgets, such as the scroll position or the focus, is lost
// with the old card.
void MobilePreviewActivity::rebuild() {
    if (column_ == nullptr || constructing_) return;
    // The old card may hold the button whose press led here: it goes once that returns.
    if (shown_) {
        // Hiding and unparenting take the old card out of the layout and off the screen at once,
        // even though its memory is freed later. With deleteLater() alone the two cards would
        // share the column until the event loop ran.
        shown_->hide();
        shown_->setParent(nullptr);
        shown_->deleteLater();
    }
    // These entries point at rows of the card just let go. buildDetailsBox() fills the list again,
    // and while the spinner is shown it stays empty.
    checklistRows_.clear();
    QWidget* next = nullptr;
    if (waiting()) {
        // The order is fixed: a slot holds the name of a value that has arrived and is empty for
        // one still awaited. With just the avatars outstanding the slots are Activity, List<Bonus>
        // and none.
        std::vector<std::optional<QString>> awaited{
            displayed_ ? std::optional<QString>(u"Activity"_s) : std::nullopt,
            bonuses_ ? std::optional<QString>(u"List<Bonus>"_s) : std::nullopt,
            avatars_ ? std::optional<QString>(u"List<Avatar>"_s) : std::nullopt};
        auto* spinner = new WaitingScreen({.waitingClass = u"MobilePreviewActivity"_s,
                                           .awaited = std::move(awaited),
                                           .background = DesktopBackgroundType::TRANSPARENT},
                                          this);
        spinner->setObjectName(u"tid_preview_waiting"_s);
        spinner->setMinimumHeight(240);
        next = spinner;
    } else {
        next = buildCard();
    }
    shown_ = next;
    column_->addWidget(next, 1);
    // A widget added to a parent that is already on screen stays hidden until it is shown, and
    // most rebuilds happen while the dialog is open.
    next->show();
}

// Call it only when waiting() is false, because displayed_ is read without a check. The head and
// the foot sit outside the scroll area, so the close icon and the action buttons stay in view
// however long the body is.
QWidget* MobilePreviewActivity::buildCard() {
    const Activity& activity = *displayed_;
    auto* card = new QWidget(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHead(card));
    column->addSpacing(12);
    column->addWidget(divider(card));

    auto* scroll = new QScrollArea(card);
    scroll->setObjectName(u"tid_preview_body"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* parts = new QVBoxLayout(body);
    parts->setContentsMargins(24, 16, 24, 16);
    parts->setSpacing(16);
    parts->addWidget(buildSummary(activity, body));
    // The factory may answer null, and the strip is then left out without an empty place in the
    // column.
    if (hasConsequence(activity) && dependencies_.makeConsequences)
        if (QWidget* strip = dependencies_.makeConsequences(activity, body)) parts->addWidget(strip);
    if (const QString description = activity.instance.displayDescription(); !description.isEmpty()) {
        auto* text = new MarkdownText(description,
                                      {.textStyle = TextStyle{.color = KitColors::kTextGrey, .fontSize = 14}}, body);
        text->setObjectName(u"tid_activity_description"_s);
        parts->addWidget(text);
    }
    // Only a manager sees the evidence photo. Its side is the card's maximum width less the two
    // body margins of 24 and another 16: a width of 600 would give 536.
    if (manager_ && activity.evidencePhotoUrl && !activity.evidencePhotoUrl->isEmpty())
        parts->addWidget(new PreviewEvidencePhoto(*activity.evidencePhotoUrl, kMaxWidth - 48 - 16, body));
    if (QWidget* box = buildDetailsBox(activity, body)) parts->addWidget(box);
    parts->addStretch(1);
    scroll->setWidget(body);
    // Without a known window height no cap is set, and the scroll area keeps Qt's very large
    // default maximum.
    const int windowHeight = this->windowHeight();
    if (windowHeight > 0) scroll->setMaximumHeight(int(MAX_DESKTOP_POPUP_CONTENT_HEIGHT(windowHeight)));
    // Scroll areas accept being squeezed, so the body asks for its full height up to the cap. With
    // a cap of 600, a body of 200 gets a minimum of 200 and a body of 900 gets 600 and scrolls.
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), scroll->maximumHeight()));
    column->addWidget(scroll, 1);
    // A capped body leaves the rest of a tall frame below it, not above the divider.
    column->addStretch(1);
    if (QWidget* foot = buildFoot(activity, card)) column->addWidget(foot);
    return card;
}

QWidget* MobilePreviewActivity::buildHead(QWidget* parent) {
    auto* head = new QWidget(parent);
    head->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(24, 0, 24, 0);
    row->addWidget(titleLabel(u"tid_preview_title"_s, loc(u"page_title"_s), 24, head), 1);
    for (const auto& entry : headActions()) {
        const bool remove = entry.action == HeadAction::remove;
        const QString label = locText(u"global"_s, remove ? u"delete"_s : u"edit"_s);
        const bool onParent = entry.onParentSchedule;
        auto* button = new KsIconButton({.glyph = remove ? DialogIcons::kDeleteOutline : kPreviewEditGlyph,
                                         .onPressed =
                                             [this, remove, onParent] {
                                                 // A QCoro task starts running when it is called and
                                                 // goes on after its handle is dropped, so nobody
                                                 // waits for it here. That is why the actions check
                                                 // for themselves that the card still exists after
                                                 // each wait.
                                                 auto running =
                                                     remove ? deleteActivity(onParent) : editActivity(onParent);
                                                 (void)running;
                                             },
                                         .tooltip = label,
                                         .iconSize = 20,
                                         .color = remove ? KitColors::kDeleteMark : KitColors::kText},
                                        head);
        button->setObjectName(u"bar_right_side_action_"_s + label);
        row->addWidget(button);
        row->addSpacing(8);
    }
    row->addWidget(makeCloseButton([this] { closeWith(); }, u"activity_preview_close"_s));
    return head;
}

// An activity that isn't complete shows the plain picture. A complete one gets a veil, with a tick
// over a greyed picture once approved and a clock over the coloured one while it still awaits
// approval.
QWidget* MobilePreviewActivity::buildPicture(const Activity& activity, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(u"tid_preview_activity_picture"_s);
    holder->setFixedSize(kPictureSide, kPictureSide);
    QWidget* picture = new ActivityImageWidgetNew({.imageUrl = activity.instance.img,
                                                   .radius = 16,
                                                   .size = kPictureSide,
                                                   .noBorder = true,
                                                   .backgroundColor = kPreviewTileBlue},
                                                  holder);
    picture->setGeometry(holder->rect());
    if (activity.isComplete()) {
        const bool approved = activity.status == ActivityStatusEnum::approved;
        if (approved) {
            // The picture is greyed before the veil is made, so the coloured mark on the veil
            // keeps its colour.
            picture = UIExtension::makeItGrey(picture);
            picture->setObjectName(u"tid_preview_activity_picture_grey"_s);
        }
        auto* veil = new PreviewPictureVeil(approved, holder);
        veil->setGeometry(holder->rect());
        // Picture and veil share one rectangle with no layout, so the stacking order alone decides
        // which is seen.
        veil->raise();
    }
    return holder;
}

// Builds the upper part of the body from the activity and from what has been read so far. Parts
// that depend on the parent schedule are left out until it arrives, and the rebuild that follows
// adds them.
QWidget* MobilePreviewActivity::buildSummary(const Activity& activity, QWidget* parent) {
    auto* summary = new QWidget(parent);
    auto* row = new QHBoxLayout(summary);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(buildPicture(activity, summary), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(8);
    row->addLayout(column, 1);

    // Title row: the read-aloud button for a child, the name, the status.
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    const QString name = activity.instance.displayName();
    if (!manager_) titleRow->addWidget(new Speeker(dependencies_.speeker, name, summary), 0, Qt::AlignTop);
    auto* nameText = new MarkdownText(
        name, {.textStyle = TextStyle{.color = KitColors::kText, .fontSize = 20, .fontWeight = QFont::Bold}}, summary);
    nameText->setObjectName(u"tid_activity_name"_s);
    titleRow->addWidget(nameText, 1);
    struct StatusLook {
        QColor color;
        char16_t glyph;
        QString text;
        QString id;
        QString tooltipKey;
        std::optional<platform::Timestamp> date;
    };
    // Stays empty for the other statuses, and then no pill is added to the title row.
    std::optional<StatusLook> look;
    switch (activity.status) {
    case ActivityStatusEnum::rejected:
        look =
            StatusLook{kPreviewRejectedColor, kPreviewReplayGlyph,        locText(u"activity_status"_s, u"Rejected"_s),
                       u"tid_rejected"_s,     u"rejected_date_tooltip"_s, activity.rejectedAt};
        break;
    case ActivityStatusEnum::approval_required:
        look = StatusLook{kPreviewPendingColor,      kPreviewClockGlyph,          loc(u"waiting_for_approval"_s),
                          u"tid_pending_approval"_s, u"completed_date_tooltip"_s, activity.completedAt};
        break;
    case ActivityStatusEnum::approved:
        look = StatusLook{kPreviewApprovedColor, kPreviewTickGlyph,          loc(u"completed"_s),
                          u"tid_completed"_s,    u"approved_date_tooltip"_s, activity.approvedAt};
        break;
    default: break;
    }
    if (look) {
        auto* pill = new PreviewStatusPill(look->color, look->glyph, look->text, summary);
        pill->setObjectName(look->id);
        // Without a date the pill has no tooltip, whereas the date lines below show question marks
        // in that case.
        if (look->date) pill->setToolTip(previewDateLine(look->tooltipKey, look->date));
        titleRow->addWidget(pill, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);

    // Date lines.
    QStringList dates;
    // Two equal dates become one line. Completed and approved both at 10:00 give a single line,
    // while 10:00 and 12:00 give two. Two missing dates are equal as well, so that case also takes
    // the single line, with the last change as its date.
    switch (activity.status) {
    case ActivityStatusEnum::approved:
        if (activity.completedAt == activity.approvedAt)
            dates << previewDateLine(u"completed_approved_date_tooltip"_s,
                                     activity.approvedAt ? activity.approvedAt : activity.lastModifyAt);
        else
            dates << previewDateLine(u"completed_date_tooltip"_s, activity.completedAt)
                  << previewDateLine(u"approved_date_tooltip"_s, activity.approvedAt);
        break;
    case ActivityStatusEnum::approval_required:
        dates << previewDateLine(u"completed_date_tooltip"_s, activity.completedAt);
        break;
    case ActivityStatusEnum::rejected: dates << previewDateLine(u"rejected_date_tooltip"_s, activity.rejectedAt); break;
    default: break;
    }
    for (int i = 0; i < dates.size(); ++i)
        column->addWidget(previewText(u"tid_preview_date_line_"_s + QString::number(i), dates[i],
                                      KitColors::kTextSecondary, 12, summary));

    // Reward row: the big strip, the no-bonus mark, the time left while not complete.
    auto* rewardRow = new QHBoxLayout();
    rewardRow->setSpacing(8);
    rewardRow->addWidget(new ActivityRewards({.reward = activity.reward,
                                              .bonuses = activity.bonuses,
                                              .multiply = double(activity.instance.multiply),
                                              .size = RewardSizeEnum::BIG,
                                              .displayName = name},
                                             summary));
    if (activity.instance.noBonus) {
        QLabel* noBonus = previewGlyph(kPreviewNoBonusGlyph, 20, KitColors::kTextSecondary, summary);
        noBonus->setObjectName(u"tid_preview_no_bonus"_s);
        noBonus->setToolTip(locText(u"activity_dialog"_s, u"no_bonus_preview_tooltip"_s));
        rewardRow->addWidget(noBonus);
    }
    rewardRow->addStretch(1);
    // A complete activity has no time left to show. The widget is also told whether missing the
    // time has a consequence.
    if (!activity.isComplete()) {
        auto* due = new DueTimeWidget({.now = dependencies_.now}, AppStyleEnum::DEFAULT_STYLE, activity.timeSlot,
                                      activity.createdAt, hasConsequence(activity), summary);
        due->setObjectName(u"tid_preview_due_time"_s);
        rewardRow->addWidget(due);
    }
    column->addLayout(rewardRow);

    const std::vector<Avatar> assigned = assignedAvatars();
    // The chips appear only when the opener asked for them. The shared-reward badge below doesn't
    // depend on that wish: it needs two or more assigned avatars, whether or not they are listed.
    if (showAssignees_ && !assigned.empty()) {
        auto* chips = new QWidget(summary);
        chips->setObjectName(u"tid_preview_assignees"_s);
        auto* flow = new ChipFlowLayout(chips);
        flow->setAlignment(Qt::AlignLeft);
        for (const Avatar& avatar : assigned) {
            auto* chip = new QWidget(chips);
            chip->setObjectName(u"tid_assigned_user_"_s + avatar.name);
            auto* chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(0, 0, 8, 0);
            chipRow->setSpacing(4);
            chipRow->addWidget(new AvatarImageWidgetNew({.avatar = avatar, .size = 20}, chip));
            chipRow->addWidget(previewText({}, avatar.name, KitColors::kText, 13, chip));
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    if (assigned.size() >= 2)
        column->addWidget(new StatusBadge({.text = locText(u"page_activity"_s, u"first_gets_rewards"_s),
                                           .color = kPreviewSharedColor,
                                           .testId = u"tid_first_gets_rewards"_s},
                                          summary),
                          0, Qt::AlignLeft);
    // Only the first calendar of the parent is described, relative to the injected present or,
    // without one, the system clock in UTC.
    if (parent_ && !parent_->calendars.empty()) {
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        line->addWidget(previewGlyph(kPreviewCalendarGlyph, 16, KitColors::kTextSecondary, summary));
        const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
        line->addWidget(
            previewText(u"tid_preview_schedule"_s,
                        parent_->calendars.front().prettyTitle(platform::Timestamp::fromDateTime(now), false),
                        KitColors::kTextSecondary, 13, summary),
            1);
        column->addLayout(line);
    }
    if (!activity.reminders.empty()) {
        QStringList titles;
        for (const Reminder& reminder : activity.reminders) titles << reminder.title;
        auto* line = new QHBoxLayout();
        line->setSpacing(6);
        line->addWidget(previewGlyph(kPreviewBellGlyph, 16, KitColors::kTextSecondary, summary));
        line->addWidget(previewText(u"tid_reminders"_s, titles.join(u", "_s), KitColors::kTextSecondary, 13, summary),
                        1);
        column->addLayout(line);
    }
    return summary;
}

// Gives null when there are no applied bonuses, no checklist and no tags to show, so that no empty
// grey box is drawn. Tags count for a manager only, so an activity that has nothing but tags gets
// no box for other viewers.
QWidget* MobilePreviewActivity::buildDetailsBox(const Activity& activity, QWidget* parent) {
    std::vector<Bonus> applied;
    // The family's bonuses are filtered by the activity's own record: a bonus counts when its id
    // is set to true there. A missing entry or one that is not a boolean counts as false, and a
    // bonus without an id is skipped.
    if (bonuses_)
        for (const Bonus& bonus : *bonuses_)
            if (bonus.id && activity.applyBonuses.value(*bonus.id).asBool().value_or(false)) applied.push_back(bonus);
    const auto& checklist = activity.instance.checklist;
    const bool showTags = manager_ && !activity.tags.isEmpty();
    if (applied.empty() && checklist.empty() && !showTags) return nullptr;

    auto* box = new PreviewDetailsBox(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);

    for (std::size_t i = 0; i < applied.size(); ++i) {
        const Bonus& bonus = applied[i];
        const QString bonusName = bonus.displayName();
        auto* line = new QHBoxLayout();
        line->setSpacing(8);
        line->addWidget(new ActivityImageWidgetNew(
            {.imageUrl = bonus.img, .radius = 8, .size = 32, .noBorder = true, .backgroundColor = kPreviewTileBlue},
            box));
        line->addWidget(previewText(u"tid_bonus_name_"_s + bonusName, bonusName, KitColors::kText, 14, box), 1);
        // The multipliers are percentages of the reward: 50 on a reward of 10 tokens gives 5, and
        // -20 gives -2. The amounts only decide whether a chip appears and in which colour; its
        // text comes from the bonus. Without a reward both are 0 and no chip is shown.
        const double tokens = bonus.multiplierTokens / 100.0 * (activity.reward ? activity.reward->tokens : 0);
        const double gems = bonus.multiplierGems / 100.0 * (activity.reward ? activity.reward->gems : 0);
        const auto chip = [&](const QString& id, const QString& text, double amount, const QColor& positive) {
            // A gain takes the colour passed in and a loss the delete colour. Lime gets a ground
            // of 0.2 opacity and the others 0.1.
            const QColor ink = amount > 0 ? positive : KitColors::kDeleteMark;
            const QColor ground = amount > 0 && positive == KitColors::kLime
                                      ? KitColors::withAlpha(KitColors::kLime, 0.2)
                                      : KitColors::withAlpha(ink, 0.1);
            line->addWidget(
                new StatusBadge({.text = text, .color = ink, .backgroundColor = ground, .testId = id}, box));
        };
        if (tokens != 0)
            chip(u"tid_bonus_tokens_"_s + bonusName, bonus.tokensAsString(&activity), tokens, KitColors::kLime);
        if (gems != 0)
            chip(u"tid_bonus_gems_"_s + bonusName, bonus.gemsAsString(&activity), gems, KitColors::kFilterBlue);
        column->addLayout(line);
        // Dividers go between bonuses and not after the last one: three bonuses have two.
        if (i + 1 < applied.size()) column->addWidget(divider(box));
    }
    // When the opener brings its own action bar, the rows show the marks but don't take taps.
    const bool reacts = !actionsBuilder_;
    for (std::size_t i = 0; i < checklist.size(); ++i) {
        const int index = int(i);
        // The row keeps the item's index, not its text, so two items with the same text stay
        // apart. The index holds for as long as the row lives, since a new checklist comes with a
        // new card.
        auto* row = new PreviewChecklistRow(
            checklist[i].first, checklist[i].second, reacts,
            [this, index](std::optional<bool> mark) { changeChecklistItem(index, mark); }, box);
        // Added in checklist order, so changeChecklistItem() finds the row at the same index as
        // the item.
        checklistRows_.emplace_back(row);
        column->addWidget(row);
    }
    if (showTags) {
        TagsSuggest::Tags tags;
        for (const QString& tag : activity.tags) tags.append(tag);
        auto* chips = new TagsSuggest([](const TagsSuggest::Tag& tag) { return tag.toString(); }, {}, tags,
                                      {.alignment = Qt::AlignLeft, .readOnly = true}, box);
        chips->setObjectName(u"tid_preview_tags"_s);
        column->addWidget(chips);
    }
    return box;
}

// The opener's bar takes the place of the card's own buttons. If its builder answers null, or
// there is none, the buttons come from the viewer's role and the status, and with no buttons there
// is no foot at all.
QWidget* MobilePreviewActivity::buildFoot(const Activity& activity, QWidget* parent) {
    if (actionsBuilder_)
        if (QWidget* bar = actionsBuilder_(parent)) return bar;
    (void)activity;
    const std::vector<FootButton> buttons = footButtons();
    if (buttons.empty()) return nullptr;
    auto* foot = new QWidget(parent);
    foot->setObjectName(u"tid_preview_foot"_s);
    auto* row = new QHBoxLayout(foot);
    row->setContentsMargins(24, 16, 24, 24);
    row->setSpacing(8);
    // A single button has a fixed width and is centred between two stretches; several buttons
    // share the row equally.
    const bool alone = buttons.size() == 1;
    if (alone) row->addStretch(1);
    for (FootButton button : buttons) row->addWidget(footButton(button, alone, foot), alone ? 0 : 1);
    if (alone) row->addStretch(1);
    return foot;
}

QWidget* MobilePreviewActivity::footButton(FootButton button, bool alone, QWidget* parent) {
    QString key;
    // Each case below must set the style, because it is dereferenced after the switch. A new kind
    // of foot button needs its own case here before footButtons() may return it.
    const ButtonStyle* style = nullptr;
    char16_t glyph = 0;
    std::function<QCoro::Task<void>()> run;
    switch (button) {
    case FootButton::reject:
        key = u"reject"_s, style = &ButtonStyles::WARNING(), glyph = kPreviewReplayGlyph;
        run = [this] { return rejectActivity(); };
        break;
    // Approve and complete differ only in their look. Both go through the bonus dialog, which
    // works on the activity as it stands.
    case FootButton::approve:
        key = u"approve"_s, style = &ButtonStyles::PINK(), glyph = kPreviewClockGlyph;
        run = [this] { return completeWithBonus(); };
        break;
    case FootButton::complete:
        key = u"complete"_s, style = &ButtonStyles::PRIMARY_GREEN(), glyph = kPreviewTickCircleGlyph;
        run = [this] { return completeWithBonus(); };
        break;
    case FootButton::undo:
        key = u"undo"_s, style = &ButtonStyles::WARNING(), glyph = kPreviewUndoGlyph;
        run = [this] { return undoActivity(); };
        break;
    }
    // The test id joins the title key and the button's key, for instance
    // mobile_preview_activity::page_title_global::reject. It is made of keys and not of
    // translations, so it stays the same in each language.
    auto* pressable = new ProgressButton({.testId = kPreviewTitleId + u"_global::"_s + key,
                                          .onPressedAsync = std::move(run),
                                          .style = *style,
                                          .text = locText(u"global"_s, key),
                                          .icon = glyph,
                                          .width = alone ? std::optional<int>(320) : std::nullopt,
                                          .iconSize = 22},
                                         parent);
    return pressable;
}

// Called by a row's tap with the mark it asks for. The checks come first and leave both the data
// and the row untouched; then the held copy, the stored document and the row are changed, in that
// order. An index outside the list is ignored.
void MobilePreviewActivity::changeChecklistItem(int index, std::optional<bool> mark) {
    if (!displayed_ || index < 0 || std::size_t(index) >= displayed_->instance.checklist.size()) return;
    if (displayed_->isComplete()) {
        toast(loc(u"try_modify_completed_activity_error"_s), ToastType::ERROR);
        return;
    }
    // An occurrence of a schedule has no document of its own until it is completed, and
    // storing one now would leave a due copy in every later day's agenda: the mark waits.
    if (!displayed_->id || !dependencies_.updateActivity) {
        toast(loc(u"checklist_saved_once_completed"_s), ToastType::ERROR);
        return;
    }
    std::vector<ChecklistItem> checklist = displayed_->instance.checklist;
    // Only the mark is replaced. The item's text and its place in the list stay, which keeps the
    // indexes held by the rows valid.
    checklist[std::size_t(index)] = ChecklistItem(checklist[std::size_t(index)].first, mark);
    displayed_ = displayed_->copyWith(
        {.id = displayed_->id, .instance = displayed_->instance.copyWith({.checklist = checklist})});
    // The whole list is sent, not just the changed item, as maps in checklist order. Brush marked
    // true and Rinse left open become {first: Brush, second: true} and {first: Rinse, second:
    // empty}; a cleared mark is thus sent as an empty value.
    platform::ValueList ordered;
    for (const ChecklistItem& item : checklist)
        ordered.emplace_back(
            platform::ValueMap{{u"first"_s, platform::Value(item.first)},
                               {u"second"_s, item.second ? platform::Value(*item.second) : platform::Value()}});
    dependencies_.updateActivity(*displayed_->id,
                                 platform::ValueMap{{u"instance.checklistOrdered"_s, platform::Value(ordered)}});
    // Recolouring this one row instead of calling rebuild() keeps the scroll position and the
    // focus on the tapped thumb.
    if (std::size_t(index) < checklistRows_.size() && checklistRows_[std::size_t(index)])
        checklistRows_[std::size_t(index)]->setMark(mark);
}

// Serves both the approve and the complete button. The bonus dialog does the storing; this method
// only decides whether it may open and closes the card afterwards.
QCoro::Task<void> MobilePreviewActivity::completeWithBonus() {
    if (!displayed_ || !dependencies_.chooseBonuses) co_return;
    const Activity activity = *displayed_;
    // The refusal needs all three: evidence is required, the viewer is no manager, and this
    // program cannot upload it. A manager gets past without a photo.
    if (activity.instance.requireEvidence && !manager_ && !dependencies_.evidenceUploadable) {
        toast(locText(u"global"_s, u"error_message_evidence_required_can_be_uploaded_only_on_mobile"_s),
              ToastType::ERROR);
        co_return;
    }
    QPointer<MobilePreviewActivity> self(this);
    auto choosing = dependencies_.chooseBonuses(this, activity, true);
    const std::optional<Activity> stored = co_await std::move(choosing);
    // No activity in the answer means that nothing was stored, so the card stays open as it was.
    // The pointer is tested first because the card may have been closed while the dialog was up.
    if (!self || !stored) co_return;
    closeWith(QVariant(true));
}

// The dependency answers with the text of a failure, or with nothing on success. A failure is
// reported and the card stays open, so the viewer can try again.
QCoro::Task<void> MobilePreviewActivity::rejectActivity() {
    if (!displayed_ || !dependencies_.rejectActivity) co_return;
    QPointer<MobilePreviewActivity> self(this);
    // The avatars may be missing in theory, and an empty list is then passed on, so the call
    // doesn't depend on them having loaded.
    auto rejecting =
        dependencies_.rejectActivity(*displayed_, selectedAvatar_, avatars_.value_or(std::vector<Avatar>{}));
    const std::optional<QString> failure = co_await std::move(rejecting);
    if (!self) co_return;
    if (failure) {
        failed(*failure);
        co_return;
    }
    toast(locText(u"activity_mobile_widget"_s, u"activity_rejected"_s), ToastType::SUCCESS);
    closeWith(QVariant(true));
}

QCoro::Task<void> MobilePreviewActivity::undoActivity() {
    if (!displayed_ || !dependencies_.undoActivity) co_return;
    // A copy, because displayed_ can change while the question is open. The undo then applies to
    // the activity that was named in the question.
    const Activity activity = *displayed_;
    const QString page = u"activity_mobile_widget"_s;
    auto* question =
        new MobileConfirmDialog({.title = locText(page, u"undo_activity_confirm_title"_s),
                                 .message = StringExtensions::inject(locText(page, u"undo_activity_confirm_subtitle"_s),
                                                                     activity.instance.displayName()),
                                 .submitButton = MobileConfirmDialog::ButtonDescription{
                                     locText(u"global"_s, u"undo"_s), ButtonStyles::WARNING(), kPreviewUndoGlyph}});
    QPointer<MobilePreviewActivity> self(this);
    auto asking = MobileConfirmDialog::showConfirmDialog(this, question, {});
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) co_return;
    auto undoing = dependencies_.undoActivity(activity, selectedAvatar_);
    const std::optional<QString> failure = co_await std::move(undoing);
    // Checked a second time: the card may also disappear while the undo itself is running, and
    // both failed() and closeWith() use its members.
    if (!self) co_return;
    if (failure) {
        failed(*failure);
        co_return;
    }
    toast(locText(page, u"undo_activity_confirm_result_msg"_s), ToastType::SUCCESS);
    closeWith(QVariant(true));
}

// There are two ways to delete. An occurrence of a loaded parent schedule with an assigned avatar
// goes to the scheduled-occurrence dialog, and anything else is removed by its own id after a
// confirmation. Both leave the card open when the viewer backs out.
QCoro::Task<void> MobilePreviewActivity::deleteActivity(bool onParentSchedule) {
    if (!displayed_) co_return;
    const Activity activity = *displayed_;
    // Stays empty when the action isn't meant for the parent schedule or the parent was not found,
    // which leads to the plain deletion below.
    const std::optional<Activity> parent = onParentSchedule ? parent_ : std::nullopt;
    const std::vector<Avatar> assigned = assignedAvatars();
    const std::optional<Avatar> firstAssigned =
        assigned.empty() ? std::nullopt : std::optional<Avatar>(assigned.front());
    const std::optional<Avatar> actor = selectedAvatar_;
    QPointer<MobilePreviewActivity> self(this);

    // All three are needed: the parent, an avatar to act for and the dialog itself. With several
    // assigned avatars the first one is used.
    if (parent && firstAssigned && dependencies_.deleteScheduled) {
        // The scheduled-occurrence dialog deletes and excludes by itself.
        auto asking = dependencies_.deleteScheduled(this, activity, *parent, *firstAssigned);
        const bool deleted = co_await std::move(asking);
        if (!self || !deleted) co_return;
        if (dependencies_.logDeleted) dependencies_.logDeleted(activity, actor, firstAssigned);
        toast(locText(u"page_activity"_s, u"activity_removed"_s), ToastType::SUCCESS);
        closeWith(QVariant(true));
        co_return;
    }

    // A catalogue item is removed by its own dependency and has its own texts, and its deletion is
    // not passed to logDeleted.
    const bool catalogue = activity.isActivityTemplate;
    auto remove = catalogue ? dependencies_.deleteTemplate : dependencies_.deleteActivity;
    // Without a document id there is nothing to remove, so the method ends before a question is
    // shown.
    if (!remove || !activity.id) co_return;
    const QString id = *activity.id;
    // The deletion works on copies of these functions and not through this, since the card can be
    // destroyed while the confirmation is still running. The log entry and the message then still
    // go out.
    auto showToast = dependencies_.showToast;
    auto logDeleted = dependencies_.logDeleted;
    auto logError = dependencies_.facts.logError;
    // The deletion runs inside the confirmation: a failure keeps it (and this card) open.
    MobileConfirmDialog::SaveAction onSubmit = [remove, id, catalogue, activity, actor, firstAssigned, showToast,
                                                logDeleted, logError]() -> QCoro::Task<bool> {
        auto removing = remove(id);
        const std::optional<QString> failure = co_await std::move(removing);
        if (failure) {
            if (logError) logError(u"MobilePreviewActivity: "_s + *failure);
            if (showToast) showToast(locText(u"mobile_preview_activity"_s, u"action_failed"_s), ToastType::ERROR);
            co_return false;
        }
        if (!catalogue && logDeleted) logDeleted(activity, actor, firstAssigned);
        if (showToast)
            showToast(locText(u"page_activity"_s, catalogue ? u"catalog_item_removed"_s : u"activity_removed"_s),
                      ToastType::SUCCESS);
        co_return true;
    };
    auto* question = new MobileConfirmDialog(
        {.title = catalogue ? ConfirmationTitle::ACTIVITY_TEMPLATE() : ConfirmationTitle::ACTIVITY(),
         .message = catalogue ? ConfirmationMessage::ACTIVITY_TEMPLATE() : ConfirmationMessage::ACTIVITY(),
         .submitType = ConfirmDialogSubmitType::DELETE,
         .onSubmit = std::move(onSubmit),
         .logError = logError});
    auto asking = MobileConfirmDialog::showConfirmDialog(this, question, {});
    const bool confirmed = co_await std::move(asking);
    // A confirmed answer arrives after onSubmit has returned true, so the document is already
    // deleted and only the card is left to close.
    if (!self || !confirmed) co_return;
    closeWith(QVariant(true));
}

// Opens the editor and then shows the result. The editor's own answer is not looked at, so the
// activity is read again even if the viewer changed nothing.
QCoro::Task<void> MobilePreviewActivity::editActivity(bool onParentSchedule) {
    if (!displayed_ || !dependencies_.editActivity) co_return;
    // If the parent was wanted but is not there, the shown activity is edited instead.
    const Activity target = onParentSchedule && parent_ ? *parent_ : *displayed_;
    // This is the id of the shown activity even when its parent is edited, because the card goes
    // on showing the occurrence.
    const std::optional<QString> id = displayed_->id;
    QPointer<MobilePreviewActivity> self(this);
    auto editing = dependencies_.editActivity(this, target);
    co_await std::move(editing);
    if (!self) co_return;
    // An occurrence without its own document cannot be read again.
    if (!id || !dependencies_.readActivity) {
        closeWith(QVariant(true));
        co_return;
    }
    // With displayed_ empty, waiting() is true and the rebuild shows the spinner. A stream value
    // arriving during the reading leads to the spinner again, so the outdated card doesn't come
    // back.
    displayed_.reset();
    rebuild();
    auto reading = dependencies_.readActivity(*id);
    const std::optional<Activity> fresh = co_await std::move(reading);
    if (!self) co_return;
    // Nothing could be read, for instance because the activity is gone, so the card closes instead
    // of leaving the spinner up.
    if (!fresh) {
        closeWith(QVariant(true));
        co_return;
    }
    displayed_ = fresh;
    rebuild();
}
