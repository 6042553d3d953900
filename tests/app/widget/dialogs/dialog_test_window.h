#pragma once

#include "app/main/globals_provider.h"
#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"
#include "tests/support/app_test.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

// The real container as the window, with a page and a button beneath its overlays, so a
// dialog opens as a layer of the popup stack as it does in the program.
class DialogTestWindow : public testing_support::AppTest {
protected:
    DialogTestWindow() { KitMotion::setReduced(true); }

    GlobalsProvider& window() {
        GlobalsProvider& provider = container();
        if (!opener_) {
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            opener_ = new QPushButton(QStringLiteral("Open"), page);
            layout->addWidget(opener_);
            provider.layout()->addWidget(page);
            provider.resize(900, 700);
            provider.show();
            provider.activateWindow();
            opener_->setFocus();
            testing_support::drainEvents();
        }
        return provider;
    }
    QWidget* opener() {
        window();
        return opener_;
    }

    // Shows `content` as a layer; the answer lands in the returned holder when it closes.
    std::shared_ptr<std::optional<BlurredPopup::Result>> open(QWidget* content) {
        auto answer = std::make_shared<std::optional<BlurredPopup::Result>>();
        auto keep = [](QWidget* from, QWidget* shown,
                       std::shared_ptr<std::optional<BlurredPopup::Result>> out) -> QCoro::Task<void> {
            auto task = PopupStack::showInPopup(from, shown);
            *out = co_await std::move(task);
        };
        auto running = keep(opener(), content, answer);
        (void)running;
        testing_support::drainEvents();
        return answer;
    }

    template <typename W = QWidget>
    W* find(const QString& tid) {
        return window().popupOverlay()->findChild<W*>(tid);
    }
    QWidget& get(const QString& tid) {
        QWidget* w = find(tid);
        if (!w) throw std::logic_error("no widget named " + tid.toStdString());
        return *w;
    }
    void click(QWidget& widget) {
        QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.rect().center());
        testing_support::drainEvents();
    }
    // A key as the user presses it: to the widget that has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        if (!target) target = &window();
        QTest::keyClick(target, key, modifiers);
        testing_support::drainEvents();
    }
    int openLayers() {
        int open = 0;
        for (QObject* child : window().popupOverlay()->children())
            if (auto* layer = qobject_cast<BlurredPopup*>(child); layer && !layer->finished()) ++open;
        return open;
    }

private:
    QPushButton* opener_ = nullptr;
};
