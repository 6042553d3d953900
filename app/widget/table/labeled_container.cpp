/*
 * Stacks a small, muted caption directly above a widget, both aligned left; the widget becomes a
 * child of the container and is destroyed with it.
 */
#include "app/widget/table/labeled_container.h"

#include "app/widget/theme/kit_fonts.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LabeledContainer::LabeledContainer(const QString& label, QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    label_ = new QLabel(label, this);
    label_->setObjectName(u"tid_labeled_container_label"_s);
    QFont caption = label_->font();
    caption = KitFonts::scaled(caption, 0.85);
    label_->setFont(caption);
    label_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label_, 0, Qt::AlignLeft);
    layout->addWidget(child_, 0, Qt::AlignLeft);
}

// Only an absent label returns the view unwrapped; one that is present but empty still gets a
// container. The new container has no parent, so the caller must place it in a layout or own it.
QWidget* wrapLabel(QWidget* view, const std::optional<QString>& label) {
    if (!label) return view;
    return new LabeledContainer(*label, view);
}
