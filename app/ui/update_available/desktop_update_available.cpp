/*
 * Shows a desktop update banner in one of two forms, a card with an update button or a small
 * version caption, and swaps between them as its inputs change. Each check fetches the published
 * status, stores it and calls rebuild(), which asks isCardShown() which form applies and replaces
 * the single content widget. Closing the card goes the same way through the dismissed flag. The
 * card's margins and the click mask are computed in two places from the same condition, so they
 * have to change together.
 */
#include "app/ui/update_available/desktop_update_available.h"

#include "app/utils/loc_key.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/material_icons.h"
#include "app/widget/panels/rounded_box.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegion>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"update_available"_s;
// Looks a text up on this banner's own page unless another is named, as the close tooltip does
// with "global".
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

constexpr char16_t kUpdateBellGlyph = 0xe7f4;   // notifications
constexpr char16_t kUpdateCloseGlyph = 0xe5cd;  // close
constexpr char16_t kUpdateWarnGlyph = 0xe002;   // warning
// An alpha of 0x66 out of 255 is 102 / 255 = 0.4, so the caption is drawn at 40% opacity.
const QColor kUpdateCaptionGrey = KitColors::withAlpha(KitColors::kVersionCaption, 0x66 / 255.0);

// A QLabel left to itself detects rich text, so the format is fixed to plain before any text is
// set and markup in a value shows as typed.
QLabel* updatePlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}
}  // namespace

// The base class is initialised before the members, so `facts` is read while `dependencies` is
// still whole; only then is the struct moved. No status is known yet, so the closing rebuild()
// produces the caption.
DesktopUpdateAvailable::DesktopUpdateAvailable(Dependencies dependencies, QWidget* parent)
    : BaseState(dependencies.facts, parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_desktop_update_available"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    timer_.setInterval(kCheckIntervalMs);
    // The task handle is dropped on purpose: a QCoro task runs on after its handle is gone, so the
    // timer slot need not wait for the fetch.
    connect(&timer_, &QTimer::timeout, this, [this] {
        auto checking = check();
        (void)checking;
    });
    rebuild();
}

DesktopUpdateAvailable::~DesktopUpdateAvailable() { timer_.stop(); }

QCoro::Task<void> DesktopUpdateAvailable::postInit() {
    // The first check is started but not awaited, so the hourly timer begins at once and doesn't
    // depend on how long the fetch takes.
    auto checking = check();
    (void)checking;
    timer_.start();
    co_return;
}

QCoro::Task<void> DesktopUpdateAvailable::check() {
    if (!dependencies_.fetchStatus) co_return;
    // The banner can be destroyed while the fetch is pending. The guarded pointer is a local of
    // the coroutine, so it can be tested after the wait, before any member is touched.
    QPointer<DesktopUpdateAvailable> self(this);
    auto fetching = dependencies_.fetchStatus();
    DesktopVersionStatus status = co_await std::move(fetching);
    if (!self) co_return;
    // Each result replaces the former one, an empty status included, so a check that finds no
    // version takes an open card down again.
    status_ = std::move(status);
    rebuild();
}

// Nothing in this class sets the dismissed flag back, so a closed card stays closed for the life
// of the widget, even when a later check finds a still newer version.
bool DesktopUpdateAvailable::isCardShown() const {
    return !dismissed_ && status_ && status_->canUpdate(dependencies_.installedVersion);
}

void DesktopUpdateAvailable::refresh() { rebuild(); }

void DesktopUpdateAvailable::update() {
    // The card is shown whether or not a parent is signed in; the permission is tested here, at
    // the press, and others get the warning and nothing else.
    if (!isManager()) {
        if (dependencies_.showWarning) dependencies_.showWarning(loc(u"parents_only_message"_s));
        return;
    }
    // Without a web address to open nothing is removed: the running copy stays watched.
    const std::optional<QString> url = status_ ? status_->downloadUrl() : std::nullopt;
    if (!url) return;
    if (dependencies_.stopRelaunchAgent) dependencies_.stopRelaunchAgent();
    if (dependencies_.openUrl) dependencies_.openUrl(QUrl(*url));
}

void DesktopUpdateAvailable::dismiss() {
    // Set before rebuild(), which reads it through isCardShown() to choose the caption.
    dismissed_ = true;
    rebuild();
}

void DesktopUpdateAvailable::rebuild() {
    const bool card = isCardShown();
    shownCard_ = card;
    shownManager_ = isManager();
    // The corner stays where the dashboard put it while the banner changes size.
    const QPoint corner = geometry().bottomRight();
    // Without a parent, before being shown or at zero width there is no placement worth keeping,
    // so the move below is skipped.
    const bool placed = parentWidget() && isVisible() && width() > 0;
    // Destroying the old content also takes it out of the column, so adjustSize() measures the new
    // content alone. On the first call the pointer is null and the delete does nothing.
    delete content_.data();
    content_ = card ? makeCard() : makeCaption();
    column_->addWidget(content_);
    setAttribute(Qt::WA_TransparentForMouseEvents, !card);
    adjustSize();
    // bottomRight() is the last pixel inside the rectangle, hence the -1. With the corner at (999,
    // 699) and a new size of 300 x 40, the banner moves to (700, 660) and again ends at (999,
    // 699).
    if (placed) move(corner - QPoint(width() - 1, height() - 1));
    // Called by hand because two forms of equal size would cause no resize event, and the mask
    // must still be set or cleared. The null event tells the handler to skip the base class.
    resizeEvent(nullptr);
}

void DesktopUpdateAvailable::resizeEvent(QResizeEvent* event) {
    if (event) QWidget::resizeEvent(event);
    // Clicks around the card reach what lies beneath: the card is the banner less its
    // margins, whether or not its layout has run yet.
    if (shownCard_.value_or(false)) {
        // These must equal the margins in makeCard(). With a manager the 320 wide card sits in a
        // 400 wide banner, and taking 40 off each side leaves the 320 clickable.
        const int edge = isManager() ? 40 : 20;
        setMask(QRegion(rect().adjusted(edge, edge, -edge, -edge)));
    } else {
        clearMask();
    }
}

QWidget* DesktopUpdateAvailable::makeCard() {
    auto* holder = new QWidget(this);
    auto* outer = new QVBoxLayout(holder);
    const int edge = isManager() ? 40 : 20;
    outer->setContentsMargins(edge, edge, edge, edge);
    auto* frame = new RoundedBox(holder);
    frame->setObjectName(u"tid_update_card"_s);
    auto* shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(KitColors::withAlpha(KitColors::kShadow, 0.12));
    frame->setGraphicsEffect(shadow);
    frame->setFixedWidth(320);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 12, 16);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    QLabel* bell = updatePlainLabel(MaterialIcons::glyph(kUpdateBellGlyph), frame);
    bell->setFont(MaterialIcons::font(20));
    top->addWidget(bell);
    QLabel* title = updatePlainLabel(loc(u"card_title"_s), frame);
    title->setObjectName(u"tid_update_title"_s);
    title->setFont(KitFonts::bold(15));
    top->addWidget(title, 1);
    auto* close = new QToolButton(frame);
    close->setObjectName(u"tid_update_close"_s);
    close->setAutoRaise(true);
    close->setFont(MaterialIcons::font(18));
    close->setText(MaterialIcons::glyph(kUpdateCloseGlyph));
    close->setToolTip(loc(u"close"_s, u"global"_s));
    connect(close, &QToolButton::clicked, this, &DesktopUpdateAvailable::dismiss);
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    QLabel* description = updatePlainLabel(loc(u"card_description"_s), frame);
    description->setWordWrap(true);
    description->setFont(KitFonts::regular(13));
    column->addWidget(description);
    auto* button = new ProgressButton({.testId = kLocPage + u"::update_btn"_s,
                                       .onPressed = [this] { update(); },
                                       .style = ButtonStyles::PRIMARY(),
                                       .text = loc(u"update_btn"_s),
                                       .height = 40},
                                      frame);
    column->addWidget(button);
    outer->addWidget(frame);
    return holder;
}

QWidget* DesktopUpdateAvailable::makeCaption() {
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, isManager() ? 68 : 0, 0);
    column->setSpacing(0);
    QFont mono(u"Courier New"_s);
    // If Courier New is not installed, the hint makes Qt look for another fixed-width font.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    QFont monoBold = mono;
    monoBold.setBold(true);
    // Adds one row to the column: bold label, optional warning mark, value. The lambda captures
    // locals by reference, so it may only be used within this call.
    const auto line = [&](const QString& name, const QString& label, const QString& value, bool warning) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        QLabel* key = updatePlainLabel(label, holder);
        key->setFont(monoBold);
        row->addWidget(key);
        if (warning) {
            QLabel* mark = updatePlainLabel(MaterialIcons::glyph(kUpdateWarnGlyph), holder);
            mark->setObjectName(u"tid_update_warning"_s);
            mark->setFont(MaterialIcons::font(16));
            QPalette amber = mark->palette();
            amber.setColor(QPalette::WindowText, KitColors::kGold);
            mark->setPalette(amber);
            row->addWidget(mark);
        }
        QLabel* text = updatePlainLabel(value, holder);
        text->setObjectName(name);
        text->setFont(mono);
        row->addWidget(text);
        row->addStretch(1);
        // Only the label and the value are greyed; the mark keeps the gold set above.
        for (QLabel* label : {key, text}) {
            QPalette grey = label->palette();
            grey.setColor(QPalette::WindowText, kUpdateCaptionGrey);
            label->setPalette(grey);
        }
        column->addLayout(row);
    };
    if (!dependencies_.isProd) line(u"tid_build_type"_s, loc(u"build_type"_s), dependencies_.buildType, false);
    // The dismissed flag is left out here, so after the card is closed the caption still marks the
    // version as outdated.
    const bool available = status_ && status_->canUpdate(dependencies_.installedVersion);
    line(u"tid_app_version"_s, loc(u"version"_s), dependencies_.installedVersion, available);
    return holder;
}
