/*
 * Lays out an optional top bar above a row that holds the side bar and one page, with a build note
 * floating over them. The side bar's route source drives the content: each new route reaches
 * showRoute, which swaps the page in the row. The account and staff sources only store what they
 * report until the guard starts after the first frame; from then on judgeStaff runs at most once.
 * The row and the note must exist before the subscriptions, because a source may report while it
 * is being subscribed to and showRoute uses both.
 */
#include "app/ui/super_admin/super_admin_dashboard_view.h"

#include "app/utils/loc_key.h"
#include "app/widget/after_frame.h"
#include "app/widget/theme/kit_colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

SuperAdminDashboardView::SuperAdminDashboardView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)) {
    setObjectName(u"tid_super_admin_dashboard_view"_s);
    setAccessibleName(u"SuperAdminDashboardView"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(12);
    if (dependencies_.makeTopBar)
        if (QWidget* bar = dependencies_.makeTopBar(this)) layout->addWidget(bar);
    row_ = new QHBoxLayout();
    row_->setContentsMargins(24, 0, 24, 0);
    row_->setSpacing(16);
    sideBar_ = new SuperAdminSideBar(dependencies_.sideBar, this);
    row_->addWidget(sideBar_);
    layout->addLayout(row_, 1);

    // Over everything, out of the pointer's way: which build this is.
    auto* note = new QLabel(this);
    note->setObjectName(u"tid_super_admin_build_note"_s);
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    note->setTextFormat(Qt::RichText);
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, KitColors::withAlpha(KitColors::kText, 0.4));
    note->setPalette(notePalette);
    // The four texts are filled in one pass, so a "%1" inside a version is not replaced again.
    // Each is escaped because the label reads rich text.
    note->setText(u"<b>%1</b> %2<br><b>%3</b> %4"_s.arg(
        locText(u"update_available"_s, u"build_type"_s).toHtmlEscaped(), dependencies_.buildType.toHtmlEscaped(),
        locText(u"update_available"_s, u"version"_s).toHtmlEscaped(), dependencies_.version.toHtmlEscaped()));
    note->adjustSize();
    note_ = note;

    subscriptions_.add(dependencies_.sideBar.routePath(
        [this](const std::optional<QString>& route) { showRoute(route.value_or(QString())); }));
    if (dependencies_.accountId)
        subscriptions_.add(dependencies_.accountId([this](const std::optional<QString>& id) { accountId_ = id; }));
    if (dependencies_.isStaff)
        subscriptions_.add(dependencies_.isStaff([this](const std::optional<bool>& staff) {
            // An unknown flag is skipped, so it neither clears a known value nor counts as "not
            // staff".
            if (!staff) return;
            staff_ = staff;
            if (guardStarted_ && !staffJudged_) judgeStaff(*staff);
        }));
    // If no route arrived during the subscription, the empty route is shown, so the row has a page
    // from the start.
    if (!routeKnown_) showRoute(QString());
    // The guard runs once the dashboard is up. Signed out: to the sign-in page. The staff
    // flag is judged as soon as it is known (a sign-out makes it false), not before.
    afterFrame(this, [this] {
        guardStarted_ = true;
        const auto replaceTo = dependencies_.sideBar.replaceTo;
        if ((!accountId_ || accountId_->isEmpty()) && replaceTo) replaceTo(u"/auth"_s);
        if (staff_ && !staffJudged_) judgeStaff(*staff_);
    });
}

void SuperAdminDashboardView::judgeStaff(bool staff) {
    staffJudged_ = true;
    if (!staff && dependencies_.sideBar.replaceTo) dependencies_.sideBar.replaceTo(u"/splash"_s);
}

void SuperAdminDashboardView::showRoute(const QString& route) {
    // page_ turns null when its widget is destroyed elsewhere; the same route then builds a new
    // page.
    if (routeKnown_ && route == route_ && page_) return;
    routeKnown_ = true;
    route_ = route;
    if (page_) {
        row_->removeWidget(page_);
        page_->hide();
        // Deletion waits for the event loop, since the route change may come from a handler of
        // this very page.
        page_->deleteLater();
    }
    QWidget* page = dependencies_.makePage ? dependencies_.makePage(route, this) : nullptr;
    // A route without a page leaves the area empty.
    if (!page) {
        page = new QWidget(this);
        page->setObjectName(u"tid_super_admin_empty_page"_s);
    }
    page_ = page;
    row_->addWidget(page, 1);
    note_->raise();
}

void SuperAdminDashboardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNote();
}

void SuperAdminDashboardView::placeNote() {
    note_->adjustSize();
    // A 1280 x 800 view with a 120 x 32 note puts it at x = 1092, y = 764.
    note_->move(width() - 68 - note_->width(), height() - note_->height() - 4);
    note_->raise();
}
