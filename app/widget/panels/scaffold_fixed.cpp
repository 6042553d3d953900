/*
 * Stacks the given parts in one column without gaps and lets the body area take the height left
 * over. The floating part stays outside that column: placeFloating() stretches it over the body
 * area whenever the frame or that area is resized.
 */
#include "app/widget/panels/scaffold_fixed.h"

#include <QEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ScaffoldFixed::ScaffoldFixed(Options options, QWidget* parent)
    : QWidget(parent), options_(options), bodyArea_(new QWidget(this)) {
    setObjectName(u"tid_scaffold_fixed"_s);
    // A plain child widget does not paint its palette's window colour by itself; this makes the
    // background colour show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, options_.backgroundColour);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (options_.appBar) column->addWidget(options_.appBar);
    auto* bodyLayout = new QVBoxLayout(bodyArea_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    if (options_.body) bodyLayout->addWidget(options_.body);
    // Added even without a body, so that the stretch still pushes the lower bars to the bottom.
    column->addWidget(bodyArea_, 1);
    if (options_.bottomSheet) column->addWidget(options_.bottomSheet);
    if (options_.bottomNavigationBar) column->addWidget(options_.bottomNavigationBar);
    if (options_.floatingActionButton) {
        // Laid over the body rather than in the column, so the body keeps its size.
        options_.floatingActionButton->setParent(bodyArea_);
        options_.floatingActionButton->raise();
        // The body area can change size while the frame does not, for example when a bar below it
        // is shown or hidden.
        bodyArea_->installEventFilter(this);
    }
}

void ScaffoldFixed::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFloating();
}

bool ScaffoldFixed::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bodyArea_ && event->type() == QEvent::Resize) placeFloating();
    return QWidget::eventFilter(watched, event);
}

void ScaffoldFixed::placeFloating() {
    if (!options_.floatingActionButton) return;
    options_.floatingActionButton->setGeometry(bodyArea_->rect());
    options_.floatingActionButton->raise();
}
