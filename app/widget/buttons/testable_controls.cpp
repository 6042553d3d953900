/*
 * Makes ordinary Qt controls already set up and carrying their element id, so that callers need
 * one call per control. The label and the flat button are built first and then go through
 * TestableWrapper::wrapTestable, whose result is returned; the elevated button passes its id on in
 * the options of ProgressButton, and a menu entry takes it as its object name.
 */
#include "app/widget/buttons/testable_controls.h"

#include "app/widget/buttons/progress_button.h"
#include "app/widget/testable/testable_wrapper.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

QLabel* TextT(const std::optional<QString>& id, const QString& text, const std::optional<TextStyle>& style,
              QWidget* parent) {
    auto* label = new QLabel(parent);
    // With plain text fixed, a text that looks like HTML is shown as typed; QLabel would otherwise
    // guess the format.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (style) {
        label->setFont(style->font(label->font()));
        if (style->color) {
            QPalette colours = label->palette();
            colours.setColor(QPalette::WindowText, *style->color);
            label->setPalette(colours);
        }
    }
    return TestableWrapper::wrapTestable(label, id);
}

ProgressButton* ElevatedButtonT(const std::optional<QString>& id, const QString& text, std::function<void()> onPressed,
                                const ElevatedButtonStyle& style, QWidget* parent) {
    return new ProgressButton({.testId = id, .onPressed = std::move(onPressed), .buttonStyle = style, .text = text},
                              parent);
}

QPushButton* TextButtonT(const std::optional<QString>& id, const QString& text, std::function<void()> onPressed,
                         QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Tested before the callback is moved into the connection below: without one the button is
    // made disabled.
    button->setEnabled(bool(onPressed));
    if (onPressed) QObject::connect(button, &QPushButton::clicked, button, [tap = std::move(onPressed)] { tap(); });
    return TestableWrapper::wrapTestable(button, id);
}

QAction* PopupMenuItemT(QMenu& menu, const QString& text, const std::optional<QString>& id, const QVariant& value) {
    QAction* action = menu.addAction(text);
    action->setData(value);
    action->setEnabled(true);
    if (id) action->setObjectName(*id);
    return action;
}
