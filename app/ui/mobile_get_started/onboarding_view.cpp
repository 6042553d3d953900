/*
 * Leads through a row of steps over one shared record, rebuilding the left half's body for each
 * step between a fixed header and a Next button. postInit() loads the record and subscribes to the
 * account and the templates; until showsSteps() holds, refresh() shows a waiting page, and from
 * then on it redraws the body when bodyStep_ differs from step_. Steps write their edits into
 * record_, and nextStep() validates, saves, then advances or submits. nextStep() and back()
 * exclude each other by flags, and the coroutines check a guard after waiting because the view may
 * be gone.
 */
#include "app/ui/mobile_get_started/onboarding_view.h"

#include "app/ui/mobile_get_started/onboarding_activities_step.h"
#include "app/ui/mobile_get_started/onboarding_comparison_table.h"
#include "app/ui/mobile_get_started/onboarding_kids_step.h"
#include "app/utils/loc_key.h"
#include "app/utils/validators.h"
#include "app/widget/buttons/progress_button.h"
#include "app/widget/fields/checkbox_text_field.h"
#include "app/widget/fields/input_field.h"
#include "app/widget/guarded.h"
#include "app/widget/material_icons.h"
#include "app/widget/overlay/top_styled_toast.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/button_styles.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"
#include "app/widget/ui_extension.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"page_login"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
// Prefixes a text key with its page, so "next_button" becomes "page_login::next_button"; the ids
// of the fields, checkboxes and Next button are formed this way.
QString onboardingKeyId(const QString& key) { return kLocPage + u"::"_s + key; }

constexpr std::chrono::seconds kOnboardingToastDuration{5};
const QColor kOnboardingDotGrey = KitColors::withAlpha(KitColors::kOnColour, 90 / 255.0);

// Changes only the WindowText role and keeps the rest of the widget's palette. It also works on
// labels inside other kit widgets, as detailsView() does with the checkbox labels.
void onboardingWhite(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, KitColors::kOnColour);
    widget->setPalette(palette);
}

// A shipped picture, or nothing when the installation has none.
QPixmap onboardingPixmap(const QString& path) {
    // Callers pass the path without the resource prefix. A missing file gives a null pixmap, which
    // the picture classes and the logo test to choose their substitute.
    const QString resource = u":/"_s + path;
    return QFile::exists(resource) ? QPixmap(resource) : QPixmap();
}

// A picture that keeps its proportions inside the space it gets. An installation
// without it shows a quiet panel in its place (`placeholder`), or nothing.
class OnboardingFitPicture : public QWidget {
public:
    // A missing picture without placeholder hides the widget at once, and a hidden widget takes no
    // space in its layout, so pills and logo strips close up around it.
    OnboardingFitPicture(const QString& path, QSize preferred, bool placeholder, QWidget* parent)
        : QWidget(parent), pixmap_(onboardingPixmap(path)), preferred_(preferred), placeholder_(placeholder) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(40, 40);
        if (pixmap_.isNull() && !placeholder_) setVisible(false);
    }
    QSize sizeHint() const override { return preferred_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (pixmap_.isNull()) {
            QPainterPath panel;
            // Inset by half a pixel so that the antialiased edge stays inside the widget.
            panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
            painter.fillPath(panel, KitColors::withAlpha(KitColors::kOnColour, 30 / 255.0));
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales to fit and centres the rest: a 400 x 200 picture in a 300 x 300 widget becomes
        // 300 x 150 and is drawn 75 pixels from the top.
        const QSize fitted = pixmap_.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawPixmap(target, pixmap_);
    }

private:
    QPixmap pixmap_;
    QSize preferred_;
    bool placeholder_;
};

// The right half: the step's picture covering it, or a calm blue field without one.
class OnboardingCoverPicture : public QWidget {
public:
    explicit OnboardingCoverPicture(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void setPath(const QString& path) {
        // refresh() sets the path each time it shows the steps, so an equal path returns early and
        // spares loading the picture again and repainting.
        if (path == path_) return;
        path_ = path;
        pixmap_ = onboardingPixmap(path);
        update();
    }
    const QString& path() const { return path_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (pixmap_.isNull()) {
            QLinearGradient gradient(0, 0, width(), height());
            gradient.setColorAt(0, KitColors::kPaleBlueStart);
            gradient.setColorAt(1, KitColors::kPaleBlueEnd);
            painter.fillRect(rect(), gradient);
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales until both sides are covered and cuts the overhang evenly: 1000 x 500 in a 400 x
        // 400 widget becomes 800 x 400, and the middle part from x = 200 to 600 is shown.
        const QSize covered = pixmap_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect source(QPoint((covered.width() - width()) / 2, (covered.height() - height()) / 2), size());
        // `source` is measured in the scaled picture, so the pixmap has to be brought to `covered`
        // before it is cut; applied to the original it would pick a different part.
        painter.drawPixmap(rect(), pixmap_.scaled(covered, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), source);
    }

private:
    QString path_;
    QPixmap pixmap_;
};

// A pill's text: it asks for the width of its one line and wraps when it gets less.
class OnboardingPillText : public QLabel {
public:
    OnboardingPillText(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Overridden because a QLabel with word wrap suggests a narrower shape of several lines. This
    // asks for the whole text on one line, with one spare pixel so that rounding does not cause a
    // wrap; OnboardingPillRow::widthFor() builds on this width.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 1,
                fontMetrics().height() + m.top() + m.bottom()};
    }
};

// A pill of the introduction: its text, then its picture.
class OnboardingPill : public QWidget {
public:
    OnboardingPill(const QString& text, const QString& picture, QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 6, 8, 6);
        row->setSpacing(12);
        auto* label = new OnboardingPillText(text, this);
        label->setFont(KitFonts::regular(15));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        onboardingWhite(label);
        // The label takes all spare width and the picture none, so the pictures stand at the right
        // end of their pills.
        row->addWidget(label, 1);
        row->addWidget(new OnboardingFitPicture(picture, QSize(40, 40), false, this), 0);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        // Half the height gives round ends, up to a limit: a pill 52 pixels high gets 26, while
        // one that wrapped to 80 gets 28 and keeps straight sides.
        const qreal radius = std::min(height() / 2.0, 28.0);
        pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.fillPath(pill, KitColors::withAlpha(KitColors::kOnColour, 40 / 255.0));
        painter.setPen(QPen(KitColors::withAlpha(KitColors::kOnColour, 90 / 255.0), 1));
        painter.drawPath(pill);
    }
};

// A row holding one pill at five sixths of its width, to the left or to the right; a
// pill whose text needs more takes more, up to the whole row, and wraps beyond that.
class OnboardingPillRow : public QWidget {
public:
    OnboardingPillRow(OnboardingPill* pill, bool right, QWidget* parent) : QWidget(parent), pill_(pill), right_(right) {
        // The row has no layout of its own: it becomes the pill's parent here, places it in
        // resizeEvent() and answers the layout's questions about size through the overrides below.
        pill_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag the column would not ask heightForWidth(), and a pill whose text wraps
        // would be given the height of a single line.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override { return pill_->sizeHint(); }
    // Lets the row shrink to the pill's narrowest width. The height is left at 0 because the true
    // one depends on the width and comes from heightForWidth().
    QSize minimumSizeHint() const override { return {pill_->minimumSizeHint().width(), 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The height is worked out for the width the pill will really get, not for the row's, and
        // resizeEvent() uses the same widthFor(). If the two differed, the text could wrap to more
        // lines than were allowed for.
        const int pillWidth = widthFor(width);
        return std::max(pill_->heightForWidth(pillWidth), pill_->minimumSizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = widthFor(width());
        pill_->setGeometry(right_ ? width() - w : 0, 0, w, height());
    }

private:
    // In a row of 600 a pill gets 500; if its text asks for 550 it gets 550, and if it asks for
    // 700 it gets the full 600 and wraps.
    int widthFor(int rowWidth) const {
        return std::min(rowWidth, std::max(rowWidth * 5 / 6, pill_->sizeHint().width()));
    }

    OnboardingPill* pill_;
    bool right_;
};

// The step dots: one per allowed step, then one large dot that is never lit.
class OnboardingDots : public QWidget {
public:
    explicit OnboardingDots(QWidget* parent) : QWidget(parent) { setObjectName(u"tid_onboarding_dots"_s); }
    void setDots(std::vector<OnboardingView::Dot> dots) {
        dots_ = std::move(dots);
        int width = 0;
        for (const auto& dot : dots_) width += (dot.large ? OnboardingView::kLargeDot : OnboardingView::kSmallDot);
        // There is one gap fewer than there are dots, and the max keeps an empty list from giving
        // a negative gap. paintEvent() steps by the same sizes and gap, so a change to one needs
        // the same change in the other.
        width += OnboardingView::kDotGap * std::max(0, int(dots_.size()) - 1);
        // The widget is exactly as wide as its dots, which lets the column centre it. The width of
        // at least 1 covers the empty list.
        setFixedSize(std::max(width, 1), OnboardingView::kLargeDot);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        qreal x = 0;
        for (const auto& dot : dots_) {
            const qreal side = dot.large ? OnboardingView::kLargeDot : OnboardingView::kSmallDot;
            painter.setBrush(dot.lit ? KitColors::kOnColour : kOnboardingDotGrey);
            // Small dots are centred on the height of the large ones, so all of them share one
            // middle line.
            painter.drawEllipse(QRectF(x, (height() - side) / 2, side, side));
            x += side + OnboardingView::kDotGap;
        }
    }

private:
    std::vector<OnboardingView::Dot> dots_;
};

// A step's body scrolls on its own when the window is short.
QScrollArea* onboardingScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    // Must come before the background calls below: setWidget() turns on the content's automatic
    // fill, which would cover the gradient if it were not switched off again afterwards.
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll area accepts focus by default; without this, Tab would stop on it between the
    // header and the step's first control.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

// A step's column: its title and subtitle, centred.
QVBoxLayout* onboardingColumn(QWidget* body, const QString& title, const QString& subtitle) {
    // The column belongs to `body`, and callers go on adding their own widgets to it below the
    // heading. The activities and kids steps do not use it.
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);
    auto* heading = UIExtension::gradientText(title, body, 28, true);
    heading->setObjectName(u"tid_onboarding_title"_s);
    column->addWidget(heading);
    column->addWidget(UIExtension::gradientText(subtitle, body, 16));
    column->addSpacing(8);
    return column;
}

// A required name of the details step, named by its text key; `onChanged` stores it.
InputField* onboardingNameField(const QString& key, const QString& initialValue, const QString& message,
                                std::function<void(const QString&)> onChanged, QWidget* parent) {
    // One key serves as label, hint, accessible name and, with its page prefix, as id. The message
    // is copied into the validator because the caller's string is gone by the time the field is
    // validated.
    auto* field = new InputField(
        {.id = onboardingKeyId(key),
         .label = loc(key),
         .hint = loc(key),
         .initialValue = initialValue,
         .onChanged = std::move(onChanged),
         .validator = [message](const std::optional<QString>& v) { return Validators::requiredValidator(message, v); },
         .errorPlate = KitColors::kStartErrorPlate,
         .inputMethodHints = Qt::ImhNoPredictiveText,
         .fillColor = KitColors::kSurface},
        parent);
    field->editor()->setAccessibleName(loc(key));
    return field;
}

// The large dots mark the steps in which the user enters something; the others only show content.
bool onboardingLargeDot(OnboardingStep step) {
    return step == OnboardingStep::DETAILS || step == OnboardingStep::KIDS || step == OnboardingStep::ACTIVITIES;
}

}  // namespace

OnboardingView::OnboardingView(const AccountFacts& facts, Dependencies dependencies, QWidget* parent)
    : BaseState(facts, parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_onboarding_view"_s);
    setAccessibleName(u"OnboardingView"_s);
    // Builds the frame before anything is loaded, so whatever it calls has to work without a
    // record or templates.
    buildFrame();
}

OnboardingView::~OnboardingView() {
    // The callbacks given to the template and account sources capture this view, so the
    // subscriptions are dropped first, while the members those callbacks write to still exist.
    templatesSubscription_ = {};
    subscriptions().clear();
}

// The order of the enum is the order of the wizard. The activities step is left out while the
// record has no children, so adding the first child in the kids step lengthens the list and the
// dots at once.
std::vector<OnboardingStep> OnboardingView::getAllowedSteps(const OnboardingEntity& record) {
    std::vector<OnboardingStep> steps;
    for (OnboardingStep step : enumValues<OnboardingStep>())
        if (step != OnboardingStep::ACTIVITIES || !record.children.empty()) steps.push_back(step);
    return steps;
}

// Empty while there is no record, so callers that search it for step_ have to allow for the end
// iterator.
std::vector<OnboardingStep> OnboardingView::allowedSteps() const {
    return record_ ? getAllowedSteps(*record_) : std::vector<OnboardingStep>{};
}

// The templates may be an empty list, but they must have arrived. Gallery mode replaces only the
// start of the view; the record and the templates are needed there as well.
bool OnboardingView::showsSteps() const { return record_ && (initialized() || galleryMode_) && templates_; }

std::vector<OnboardingView::Dot> OnboardingView::dots() const {
    std::vector<Dot> shown;
    const auto steps = allowedSteps();
    for (OnboardingStep step : steps) shown.push_back({.large = onboardingLargeDot(step), .lit = step == step_});
    // The closing dot stands for no step, so seven allowed steps show eight dots.
    shown.push_back({.large = true, .lit = false});
    return shown;
}

// ---- Building ----

void OnboardingView::buildFrame() {
    // Two pages share the view: the waiting screen, kept at index 0, and the steps. refresh()
    // switches between them.
    pages_ = new QStackedLayout(this);
    pages_->setContentsMargins(0, 0, 0, 0);
    showWaiting();

    content_ = new QWidget(this);
    content_->setObjectName(u"tid_onboarding_steps"_s);
    auto* halves = new QHBoxLayout(content_);
    halves->setContentsMargins(0, 0, 0, 0);
    halves->setSpacing(0);

    auto* left = new QWidget;
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 16, 0, 24);
    column->setSpacing(16);

    header_ = new QWidget(left);
    auto* header = new QHBoxLayout(header_);
    auto* backButton = new ProgressButton({.testId = u"tid_onboarding_back"_s,
                                           .onPressedAsync = [this] { return this->back(); },
                                           .style = ButtonStyles::PRIMARY_ICON_CIRCLE_BUTTON(),
                                           .icon = MaterialIcons::kArrowBack,
                                           .spinnerColor = KitColors::kOnColour,
                                           .height = 58,
                                           .width = 58,
                                           .tooltip = loc(u"back"_s, u"global"_s)},
                                          header_);
    backButton->setAccessibleName(loc(u"back"_s, u"global"_s));
    // Kept as a member so that keyPressEvent() can press the same button on Escape.
    backButton_ = backButton;
    header->addWidget(backButton, 0, Qt::AlignVCenter);
    header->addStretch(1);
    auto* logoPixmap = new QLabel(header_);
    const QPixmap logo = onboardingPixmap(u"assets/svgs/top_mobile_logo_new.svg"_s);
    // Without the shipped logo its name is written instead. The fixed width below holds for both,
    // so the header is laid out the same either way.
    if (!logo.isNull()) {
        logoPixmap->setPixmap(logo.scaledToWidth(190, Qt::SmoothTransformation));
    } else {
        logoPixmap->setText(u"Kestrova"_s);
        logoPixmap->setFont(KitFonts::bold(28));
        onboardingWhite(logoPixmap);
    }
    logoPixmap->setFixedWidth(190);
    logoPixmap->setAlignment(Qt::AlignCenter);
    logoPixmap->setAccessibleName(u"Kestrova"_s);
    header->addWidget(logoPixmap, 0, Qt::AlignCenter);
    header->addStretch(1);
    // As wide as the back button, with a stretch on each side of the logo, which keeps the logo in
    // the middle. The slot stays even if no language selector is supplied.
    auto* languageSlot = new QWidget(header_);
    languageSlot->setFixedWidth(58);
    auto* languageRow = new QHBoxLayout(languageSlot);
    languageRow->setContentsMargins(0, 0, 0, 0);
    if (dependencies_.makeLangSelector)
        languageRow->addWidget(dependencies_.makeLangSelector([this] { rebuildTexts(); }, languageSlot), 0,
                               Qt::AlignCenter);
    header->addWidget(languageSlot, 0, Qt::AlignVCenter);
    column->addWidget(header_);

    // A lasting container for the steps: showStep() swaps the scroll area inside it, while the
    // header, the dots and Next stay in place.
    bodyHost_ = new QWidget(left);
    bodyLayout_ = new QVBoxLayout(bodyHost_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bodyHost_, 1);

    dotsRow_ = new OnboardingDots(left);
    column->addWidget(dotsRow_, 0, Qt::AlignHCenter);

    auto* nextRow = new QHBoxLayout;
    nextRow->setContentsMargins(0, 0, 0, 0);
    nextRow->addStretch(1);
    column->addLayout(nextRow);
    nextRow->addStretch(1);
    // On this first call there is no earlier button to replace, so the new one gets no place from
    // rebuildTexts() and has to be inserted into the row afterwards.
    rebuildTexts();
    // The Next button is made by rebuildTexts (its text is fixed at construction); it
    // sits between the two stretches.
    nextRow->insertWidget(1, next_);

    halves->addWidget(UIExtension::wrapGradientNew(left), 1);
    auto* picture = new OnboardingCoverPicture(content_);
    picture->setObjectName(u"tid_onboarding_picture"_s);
    halves->addWidget(picture, 1);
    picture_ = picture;
    pages_->addWidget(content_);
    pages_->setCurrentWidget(waiting_);
}

// Called once while the frame is built and again by the language selector. The button's text
// cannot be changed later, so a new button takes the old one's place, and the current step is
// marked for redrawing.
void OnboardingView::rebuildTexts() {
    ProgressButton* old = next_;
    next_ = new ProgressButton({.testId = onboardingKeyId(u"next_button"_s),
                                .onPressedAsync = [this] { return nextStep(); },
                                .style = ButtonStyles::PRIMARY_WHITE(),
                                .text = loc(u"next_button"_s),
                                .busy = submitting_,
                                .height = 48,
                                .width = std::max(120, int(width() * kNextWidthShare))});
    if (old) {
        // The parent's layout is the outer column and the button sits in a row nested in it;
        // QLayout::replaceWidget() searches nested layouts by default and so finds it. The new
        // button gets the old one's position between the stretches.
        if (auto* row = old->parentWidget() ? old->parentWidget()->layout() : nullptr) row->replaceWidget(old, next_);
        old->deleteLater();
    }
    // The step's texts follow the language: its body is drawn anew from the record.
    bodyStep_.reset();
    // Only a change of language asks for an update here; during construction the frame is not
    // finished yet.
    if (old) updState();
}

void OnboardingView::showStep(OnboardingStep step) {
    // These pointers lead into the body about to be deleted. drawStep() sets only those of the new
    // step, so they are all cleared first, and other methods can take a null pointer to mean that
    // this step is not on show.
    kidsStep_ = nullptr;
    activitiesStep_ = nullptr;
    nicknameField_ = nullptr;
    familyNameField_ = nullptr;
    sourceBoxes_.clear();
    // The old body is hidden at once but deleted later, since the change of step may have been
    // started by one of its own widgets that is still handling an event.
    if (bodyScroll_) {
        bodyLayout_->removeWidget(bodyScroll_);
        bodyScroll_->hide();
        bodyScroll_->deleteLater();
    }
    body_ = drawStep(step);
    body_->setObjectName(u"tid_onboarding_step_"_s + enumName(step));
    // Records which step the body was drawn for. refresh() compares it with step_, so other
    // updates leave the body and its focus alone.
    bodyStep_ = step;
    bodyScroll_ = onboardingScroll(body_, bodyHost_);
    bodyLayout_->addWidget(bodyScroll_);
    // Repeated for the new body, although resizeEvent() does the same, because a change of step
    // brings no resize.
    placeMargins();
    // Tab follows the page: the header, the step's controls, then Next.
    QWidget* last = nullptr;
    // Follows the focus chain from the body until it leaves it and remembers the last widget that
    // Tab can reach. For a step without such controls `last` stays null and the order is left as
    // it is.
    for (QWidget* w = body_->nextInFocusChain(); w && body_->isAncestorOf(w); w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) last = w;
    if (last && next_) QWidget::setTabOrder(last, next_);
    // The first field of a step takes the focus; other steps leave it on Next.
    if (nicknameField_)
        nicknameField_->lineEdit()->setFocus();
    else if (next_)
        next_->setFocus();
}

QWidget* OnboardingView::drawStep(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::INTRO_DETAILS: return introDetailsView();
    case OnboardingStep::DETAILS: return detailsView();
    case OnboardingStep::INTRO_KIDS: return introKidsView();
    case OnboardingStep::KIDS: return kidsView();
    case OnboardingStep::ACTIVITIES: return activitiesView();
    case OnboardingStep::TESTIMONIALS: return testimonialsView();
    case OnboardingStep::COMPARABLE_PRODUCTS: return compareProductsView();
    }
    // Reached only by a value without a case above; an empty widget keeps showStep() from working
    // on a null body.
    return new QWidget;
}

QWidget* OnboardingView::introDetailsView() {
    auto* body = new QWidget;
    auto* column = onboardingColumn(body, loc(u"intro_details_title"_s), loc(u"intro_details_subtitle"_s));
    // The number picks both the text and the picture, so pill 3 uses the key intro_details_3 and
    // the file intro_details_3.png.
    for (int i = 1; i <= 6; ++i) {
        auto* pill = new OnboardingPill(loc(u"intro_details_%1"_s.arg(i)),
                                        u"assets/images/mobile_onboarding/intro_details_%1.png"_s.arg(i), body);
        pill->setObjectName(u"tid_intro_details_%1"_s.arg(i));
        // Odd rows to the left and even rows to the right.
        column->addWidget(new OnboardingPillRow(pill, i % 2 == 0, body));
    }
    column->addStretch(1);
    return body;
}

// The name fields write straight into record_ and the checkboxes into trafficSources_, without an
// update of the view, so nothing is redrawn while the user types. nextStep() later saves the
// record and sends the sources to the account.
QWidget* OnboardingView::detailsView() {
    auto* body = new QWidget;
    auto* column = onboardingColumn(body, loc(u"add_details_step_title"_s), loc(u"add_details_step_subtitle"_s));
    const QString nameMessage = loc(u"non_valid_name_msg"_s, u"onboarding_validation"_s);
    const QString surnameMessage = loc(u"non_valid_surname_msg"_s, u"onboarding_validation"_s);
    // A name that the record does not have yet starts as empty text. The stored values are read on
    // each drawing, so going back to this step or changing the language keeps what was typed.
    nicknameField_ = onboardingNameField(
        u"your_name_suggestion"_s, record_ ? record_->nickname.value_or(QString()) : QString(), nameMessage,
        [this](const QString& text) {
            if (record_) record_ = record_->copyWith({.nickname = std::optional<QString>(text)});
        },
        body);
    column->addWidget(nicknameField_);
    familyNameField_ = onboardingNameField(
        u"your_surname_suggestion"_s, record_ ? record_->familyName.value_or(QString()) : QString(), surnameMessage,
        [this](const QString& text) {
            if (record_) record_ = record_->copyWith({.familyName = std::optional<QString>(text)});
        },
        body);
    column->addWidget(familyNameField_);

    auto* heading = UIExtension::gradientText(loc(u"how_did_you_hear_source"_s), body, 18, true);
    // Overrides the alignment set by the heading helper, because this heading belongs to the
    // checkboxes below it and not to the centred page title.
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(heading);
    auto* boxes = new QGridLayout;
    boxes->setHorizontalSpacing(16);
    boxes->setVerticalSpacing(4);
    TextStyle labelStyle;
    labelStyle.color = KitColors::kOnColour;
    labelStyle.fontSize = 15;
    // Start of the Tab chain for the checkboxes: each is linked to the one before it, beginning at
    // the family name.
    QWidget* previous = familyNameField_->lineEdit();
    int index = 0;
    for (UserSource source : enumValues<UserSource>()) {
        const QString name = enumName(source);
        const QString label = loc(u"user_source_"_s + name);
        auto* box = new CheckboxTextField({.value = trafficSources_.contains(name),
                                           .onChanged =
                                               [this, name](bool ticked) {
                                                   // Removing the name before adding it keeps it in the
                                                   // list at most once, even if the box reports the
                                                   // same state twice. A box ticked again moves to the
                                                   // end of the list.
                                                   trafficSources_.removeAll(name);
                                                   if (ticked) trafficSources_.append(name);
                                               },
                                           .label = label,
                                           .labelStyle = labelStyle,
                                           .activeColor = KitColors::kOnColour,
                                           .checkColor = KitColors::kPrimary,
                                           .borderColor = KitColors::kOnColour},
                                          body);
        // The kit's row label draws in the palette's colour, not the style's.
        for (QLabel* text : box->findChildren<QLabel*>()) onboardingWhite(text);
        box->setObjectName(u"tid_user_source_"_s + name);
        box->checkbox()->setObjectName(onboardingKeyId(u"user_source_"_s + name));
        box->checkbox()->setAccessibleName(label);
        // Fills two columns row by row: the source with index 3 goes to row 1, column 1.
        boxes->addWidget(box, index / 2, index % 2);
        QWidget::setTabOrder(previous, box->checkbox());
        previous = box->checkbox();
        // Remembered so that setTrafficSources() can set the ticks when the account's list arrives
        // after the step has been drawn.
        sourceBoxes_.emplace_back(name, box);
        ++index;
    }
    column->addLayout(boxes);
    column->addStretch(1);
    return body;
}

QWidget* OnboardingView::introKidsView() {
    auto* body = new QWidget;
    auto* column = onboardingColumn(body, loc(u"intro_kids_title"_s), loc(u"intro_kids_subtitle"_s));
    column->addWidget(
        new OnboardingFitPicture(u"assets/images/mobile_onboarding/intro_kids_web.png"_s, QSize(480, 320), true, body),
        1);
    return body;
}

QWidget* OnboardingView::kidsView() {
    // The record is dereferenced without a test because refresh() draws a step only once
    // showsSteps() has found a record. The step works on its own copy and returns changes through
    // recordChanged.
    auto* step = new OnboardingKidsStep(*record_);
    // The step keeps its own widgets while the record changes, so typing keeps its focus.
    connect(step, &OnboardingKidsStep::recordChanged, this,
            [this](const OnboardingEntity& record) { setRecordFromStep(record); });
    kidsStep_ = step;
    return step;
}

QWidget* OnboardingView::activitiesView() {
    // Like the kids step, it gets a copy of the record. Templates that arrive later reach it
    // through activitiesStep_ in setTemplates(), so it need not be rebuilt.
    auto* step = new OnboardingActivitiesStep(*record_, templates_.value_or(std::vector<ActivityTemplate>{}));
    connect(step, &OnboardingActivitiesStep::recordChanged, this,
            [this](const OnboardingEntity& record) { setRecordFromStep(record); });
    activitiesStep_ = step;
    return step;
}

QWidget* OnboardingView::testimonialsView() {
    auto* body = new QWidget;
    auto* column = onboardingColumn(body, loc(u"testimonials_title"_s), loc(u"testimonials_subtitle"_s));
    auto* picture = new OnboardingFitPicture(u"assets/images/mobile_onboarding/testimonials_web_new.png"_s,
                                             QSize(480, 280), true, body);
    const QString linkName = loc(u"testimonials_title"_s);
    QWidget* link =
        UIExtension::wrapInkWell(picture,
                                 [this] {
                                     // Without a handler or a valid address a click does nothing,
                                     // while the picture is still shown.
                                     if (dependencies_.openUrl && dependencies_.testimonialsUrl.isValid())
                                         dependencies_.openUrl(dependencies_.testimonialsUrl);
                                 },
                                 {.borderRadius = 12, .id = u"tid_testimonials_link"_s, .accessibleName = linkName});
    link->setCursor(Qt::PointingHandCursor);
    link->setToolTip(dependencies_.testimonialsUrl.toString());
    column->addWidget(link, 1);
    column->addWidget(UIExtension::gradientText(loc(u"futured_in"_s), body, 16, true));
    // The strips have no placeholder, so a missing one leaves no gap. Their Preferred height keeps
    // them low, and the picture above, with its stretch, gets the spare space.
    for (const QString& strip : {u"assets/images/mobile_onboarding/testimonials_web_new_logos_1.png"_s,
                                 u"assets/images/mobile_onboarding/testimonials_web_new_logos_2.png"_s}) {
        auto* logos = new OnboardingFitPicture(strip, QSize(480, 40), false, body);
        logos->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        column->addWidget(logos);
    }
    return body;
}

QWidget* OnboardingView::compareProductsView() {
    auto* body = new QWidget;
    auto* column = onboardingColumn(body, loc(u"compare_products_title"_s), loc(u"compare_products_subtitle"_s));
    // The rows come from one localized text read as a list, so the translation decides how many
    // there are. The table is made anew with the body and so follows a change of language.
    column->addWidget(new OnboardingComparisonTable(u"Kestrova"_s, loc(u"compare_products_table_other"_s),
                                                    LocKey(kLocPage, u"compare_products_table_content"_s).array(),
                                                    body));
    column->addStretch(1);
    return body;
}

// ---- State ----

QCoro::Task<void> OnboardingView::postInit() {
    // The gallery supplies its own record and templates, so nothing is loaded or subscribed to
    // there.
    if (galleryMode_) co_return;
    // Taken before the first wait; if the view is destroyed while the record loads, the test after
    // the wait returns before any member is touched.
    const auto alive = guard();
    auto loading = dependencies_.loadRecord();
    std::optional<OnboardingEntity> loaded = co_await std::move(loading);
    if (!alive) co_return;
    if (!loaded) {
        // Nothing to onboard: after this frame, back to the start.
        QTimer::singleShot(0, this, [this] {
            if (parentWidget()) dependencies_.navigateToSplash();
        });
        co_return;
    }
    // The starting step is read before `loaded` is moved into record_ below; after the move it
    // would be asking an emptied record.
    step_ = loaded->getInitialStep();
    logStep(step_);
    record_ = std::move(loaded);
    urlQueryParams_ = dependencies_.urlQueryParams ? dependencies_.urlQueryParams().value_or(QString()) : QString();
    if (dependencies_.account)
        subscriptions().add(dependencies_.account([this](const std::optional<Account>& account) {
            // A missing account leaves the ticks alone. An account without a stored list yields
            // empty sources and so clears them.
            if (!account) return;
            QStringList sources;
            // Each level is tested because the data is loosely typed: a value that is no list
            // gives no sources, and an entry that is no text is skipped while the others are kept.
            if (const platform::Value* stored = account->analyticsData.find(u"trafficSource"_s))
                if (const platform::ValueList* list = stored->asList())
                    for (const platform::Value& item : *list)
                        if (const QString* text = item.asText()) sources.append(*text);
            setTrafficSources(std::move(sources));
        }));
    if (dependencies_.templates) {
        auto subscription = dependencies_.templates([this](const Dependencies::Templates& templates) {
            // A list that cannot be read offers none rather than keeping the wizard waiting.
            setTemplates(templates ? *templates : std::vector<ActivityTemplate>{});
        });
        // Assigned only if the source gave a subscription; holding it in the member is what the
        // destructor later releases.
        if (subscription) templatesSubscription_ = std::move(*subscription);
    }
}

void OnboardingView::setTrafficSources(QStringList sources) {
    updState([this, sources = std::move(sources)] {
        trafficSources_ = sources;
        // On the box itself: the field keeps the user's tick when given the value it had
        // before, and the account's list must replace the ticks whatever they are.
        for (const auto& [name, box] : sourceBoxes_) box->checkbox()->setChecked(trafficSources_.contains(name));
    });
}

// Stored for activities steps drawn later and passed on to the one on show, if there is one, so a
// new list does not rebuild the body.
void OnboardingView::setTemplates(std::vector<ActivityTemplate> templates) {
    updState([this, templates = std::move(templates)] {
        templates_ = templates;
        if (activitiesStep_) activitiesStep_->setTemplates(templates);
    });
}

// Receives each change the kids or activities step reports. bodyStep_ is not reset, so refresh()
// does not rebuild the step that is sending the signal.
void OnboardingView::setRecordFromStep(const OnboardingEntity& record) {
    // The body stays; only what depends on the children (the dots) follows.
    updState([this, record] { record_ = record; });
}

void OnboardingView::showWaiting() {
    // The waiting screen names what has arrived: the record, the start, the templates.
    std::vector<std::optional<QString>> awaited{record_ ? std::optional(u"OnboardingEntity"_s) : std::nullopt,
                                                initialized() ? std::optional(u"bool"_s) : std::nullopt,
                                                templates_ ? std::optional(u"List<ActivityTemplate>"_s) : std::nullopt};
    // The screen is replaced only when something further has arrived; otherwise the present one is
    // reused, and repeated updates do not restart it.
    if (waiting_ && awaited == awaited_) {
        pages_->setCurrentWidget(waiting_);
        return;
    }
    // Copied first, because the list itself is moved into the new screen just below.
    awaited_ = awaited;
    WaitingScreen* old = waiting_;
    waiting_ = new WaitingScreen({.waitingClass = u"_OnboardingViewState"_s,
                                  .awaited = std::move(awaited),
                                  .background = DesktopBackgroundType::GRADIENT,
                                  .signOut =
                                      [this] {
                                          if (dependencies_.signOutWithConfirm)
                                              guarded(this, dependencies_.signOutWithConfirm([](bool) {}), [] {});
                                      }},
                                 this);
    // The new screen is made current before the old one is taken out. Removing the current page
    // first would let the stack switch to another page in between.
    pages_->insertWidget(0, waiting_);
    pages_->setCurrentWidget(waiting_);
    if (old) {
        pages_->removeWidget(old);
        old->deleteLater();
    }
}

// Brings the widgets in line with the state and may run any number of times: the waiting screen,
// the body and the picture are each replaced only when their input has changed.
void OnboardingView::refresh() {
    const bool steps = showsSteps();
    if (!steps) {
        showWaiting();
        return;
    }
    // bodyStep_ is optional, and an empty one is unequal to every step, so resetting it forces a
    // redraw even if the step stays the same.
    if (bodyStep_ != step_) showStep(step_);
    // On the first change from waiting to the steps, showStep() has set the focus while the page
    // was still hidden, so it is set again once the page is current.
    if (pages_->currentWidget() != content_) {
        pages_->setCurrentWidget(content_);
        if (nicknameField_)
            nicknameField_->lineEdit()->setFocus();
        else
            next_->setFocus();
    }
    // Set on each pass, so Next returns from its busy state as soon as submitting_ is cleared,
    // also after a failed submission.
    next_->setBusy(submitting_);
    updateDots();
    updatePicture();
}

void OnboardingView::updateDots() {
    auto* dots = static_cast<OnboardingDots*>(dotsRow_);
    const auto shown = this->dots();
    dots->setDots(shown);
    const auto steps = allowedSteps();
    const auto at = std::find(steps.begin(), steps.end(), step_);
    // Read out as position and total, such as "3 / 7". The closing dot is not counted because the
    // numbers come from the allowed steps and not from the dots.
    dots->setAccessibleName(u"%1 / %2"_s.arg(int(at - steps.begin()) + 1).arg(steps.size()));
}

void OnboardingView::updatePicture() {
    // The file name is built from the step's enum name, so renaming an enum value also changes
    // which picture is looked for; without a match the gradient is shown.
    static_cast<OnboardingCoverPicture*>(picture_)->setPath(u"assets/images/web_onboarding/signup_desktop_"_s +
                                                            enumName(step_) + u".png"_s);
}

// Needs the frame to be built. It is called on each resize and whenever a new body is put in.
void OnboardingView::placeMargins() {
    // Shares of the whole window, though they lie in its left half.
    const int body = int(width() * kBodyMarginShare);
    bodyLayout_->setContentsMargins(body, 0, body, 0);
    const int header = int(width() * kHeaderMarginShare);
    header_->layout()->setContentsMargins(header, 0, header, 0);
}

void OnboardingView::resizeEvent(QResizeEvent* event) {
    BaseState::resizeEvent(event);
    placeMargins();
    // Must match the width given to a new button in rebuildTexts(), or Next would change size with
    // the language. A share that comes to 90 pixels is raised to 120.
    if (next_) next_->setFixedWidth(std::max(120, int(width() * kNextWidthShare)));
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    // While the waiting page is shown the keys go on to the base class, so Enter cannot press a
    // Next button that is not visible.
    if (!showsSteps()) return BaseState::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Return:
    // Pressing the button rather than calling nextStep() takes the same path as a mouse click.
    case Qt::Key_Enter: next_->click(); return;
    case Qt::Key_Escape: static_cast<QAbstractButton*>(backButton_)->click(); return;
    default: BaseState::keyPressEvent(event);
    }
}

void OnboardingView::logStep(OnboardingStep step) {
    // Logs the enum's value and not the place among the allowed steps, so a step keeps its number
    // whether or not the activities step is left out.
    if (dependencies_.logEvent) dependencies_.logEvent(GaEventsExt::onboardingStep(int(step)));
}

void OnboardingView::showError(const QString& text) {
    TopToast::show(
        TopToast::overlayFor(this),
        {.text = text, .type = ToastType::ERROR, .duration = std::chrono::milliseconds(kOnboardingToastDuration)});
}

bool OnboardingView::validateStep() {
    switch (step_) {
    case OnboardingStep::DETAILS: {
        // Both fields show their messages, not only the first that fails.
        const bool nickname = !nicknameField_ || !nicknameField_->validate();
        // InputField::validate() is negated, so a false result counts as passed here, the opposite
        // of the kids and activities steps below. A field that is not on show counts as passed.
        const bool familyName = !familyNameField_ || !familyNameField_->validate();
        return nickname && familyName;
    }
    case OnboardingStep::KIDS: return !kidsStep_ || kidsStep_->validate();
    case OnboardingStep::ACTIVITIES: return !activitiesStep_ || activitiesStep_->validate();
    default: return true;
    }
}

QCoro::Task<void> OnboardingView::nextStep() {
    // Wraps runNextStep() so that its many exits need not clear the flag themselves. A second
    // press, a running back() or a submission ends here without effect.
    if (nextRunning_ || goingBack_ || submitting_ || galleryMode_) co_return;
    // Set before the first wait, so a press that arrives while the record is being saved finds it
    // set. It is cleared only if the view still exists.
    nextRunning_ = true;
    const auto alive = guard();
    auto running = runNextStep();
    co_await std::move(running);
    if (alive) nextRunning_ = false;
}

QCoro::Task<void> OnboardingView::runNextStep() {
    if (!record_) co_return;
    if (!validateStep()) co_return;
    // Checks the record itself as well: validateStep() passes when the kids step has no widget,
    // and a child with an error must not be saved from there either.
    if (step_ == OnboardingStep::KIDS &&
        std::any_of(record_->children.begin(), record_->children.end(),
                    [](const OnboardingChildEntity& child) { return child.errorMessage().has_value(); }))
        co_return;
    const std::optional<QString> account = accountId();
    if (!account || account->isEmpty()) {
        showError(u"Account ID is not available"_s);
        co_return;
    }
    // Fixed before the wait, so the next step is worked out from the step that was validated.
    const OnboardingStep leaving = step_;
    // Leaving the details step sends the ticked sources to the account under analyticsData. The
    // query text is added only if there is one, so an empty one is not written.
    if (leaving == OnboardingStep::DETAILS) {
        platform::ValueList sources;
        for (const QString& source : trafficSources_) sources.push_back(platform::Value(source));
        platform::ValueMap analytics{{u"trafficSource"_s, platform::Value(std::move(sources))}};
        if (!urlQueryParams_.isEmpty()) analytics.insert(u"urlQueryParams"_s, urlQueryParams_);
        dependencies_.updateAccount(*account, platform::ValueMap{{u"analyticsData"_s, std::move(analytics)}});
        // Marked before the save below, so that the stored record already says the details are
        // done.
        record_ = record_->copyWith({.detailsCompleted = std::optional<bool>(true)});
    }
    const auto alive = guard();
    // A copy is saved, because record_ can still be edited while the save is waiting.
    const OnboardingEntity saving = *record_;
    auto storing = dependencies_.saveRecord(saving);
    co_await std::move(storing);
    if (!alive || !record_) co_return;

    // Worked out after the save, so the present number of children decides. Without children the
    // activities step is not in the list and is passed over without a special case.
    const auto steps = allowedSteps();
    const auto at = std::find(steps.begin(), steps.end(), leaving);
    // The first test must come first, since std::next() may not be applied to the end iterator. On
    // the last step the condition fails and the code goes on to submit.
    if (at != steps.end() && std::next(at) != steps.end()) {
        const OnboardingStep next = *std::next(at);
        updState([this, next] { step_ = next; });
        logStep(next);
        co_return;
    }

    // From here on Next shows as busy. The flag is cleared on failure as well as on success, as
    // long as the view is still there.
    updState([this] { submitting_ = true; });
    auto submitting = dependencies_.submit(*record_, *account);
    const std::optional<QString> failure = co_await std::move(submitting);
    if (!alive) co_return;
    // A returned text means failure and is shown as it is. The view stays on the last step with
    // the stored record untouched, so Next can be pressed again.
    if (failure) {
        showError(*failure);
        updState([this] { submitting_ = false; });
        co_return;
    }
    dependencies_.logEvent(GaEvents::ONBOARDING_FINISHED);
    // The stored record is cleaned only after a successful submission; doing it earlier would lose
    // the entries if the submission failed.
    auto cleaning = dependencies_.cleanRecord();
    co_await std::move(cleaning);
    if (!alive) co_return;
    updState([this] { submitting_ = false; });
    if (parentWidget()) dependencies_.replaceTo(dependencies_.finishedRoute);
}

QCoro::Task<void> OnboardingView::back() {
    // nextRunning_ also covers the final submission, because nextStep() holds it until
    // runNextStep() has ended; Back therefore does nothing during a save or a submission.
    if (!record_ || goingBack_ || nextRunning_ || galleryMode_) co_return;
    const auto alive = guard();
    goingBack_ = true;
    updState();
    const auto steps = allowedSteps();
    const auto at = std::find(steps.begin(), steps.end(), step_);
    // A step that is no longer allowed is treated like the first, which also keeps std::prev()
    // below from being applied to an iterator without a predecessor in use.
    if (at == steps.begin() || at == steps.end()) {
        // The first step leads out: the account is signed out once the parent confirms,
        // which also forgets the stored record and returns to the start.
        auto logEvent = dependencies_.logEvent;
        // The callback holds a copy of logEvent and not the view, so it can still log if signing
        // out destroys the view first.
        auto signingOut = dependencies_.signOutWithConfirm([logEvent](bool confirmed) {
            if (confirmed && logEvent) logEvent(GaEvents::ONBORDING_LOGOUT);
        });
        co_await std::move(signingOut);
        if (!alive) co_return;
    } else {
        // The previous step comes from the allowed list, so going back passes over the activities
        // step too when there are no children. Nothing is validated or saved on the way.
        const OnboardingStep previous = *std::prev(at);
        updState([this, previous] { step_ = previous; });
    }
    // Also reached when the sign-out is declined while the view remains, which makes Back and Next
    // usable again.
    updState([this] { goingBack_ = false; });
}

// Shows a given step from supplied data. With galleryMode_ set, postInit() loads nothing and
// nextStep() and back() return at once, so the buttons change nothing.
void OnboardingView::showForGallery(OnboardingEntity record, OnboardingStep step,
                                    std::vector<ActivityTemplate> templates) {
    galleryMode_ = true;
    record_ = std::move(record);
    step_ = step;
    templates_ = std::move(templates);
    // Forces a new body even if the same step is shown again, since the record behind it may be a
    // different one.
    bodyStep_.reset();
    refresh();
}
