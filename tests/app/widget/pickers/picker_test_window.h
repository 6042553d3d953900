/*
 * Gives picker tests a window with a page below and a hidden overlay host above it. A test puts
 * its opener on the page with add(), starts a picker from it, and then polls the host with
 * waitForPicker() until the picker's content is there.
 */
#pragma once

#include "app/widget/kit_motion.h"
#include "app/widget/overlay/blurred_popup.h"
#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace testing_support {

// A window with a page and the overlay host the pickers open in.
class PickerTestWindow {
public:
    PickerTestWindow() : window_(std::make_unique<QWidget>()) {
        KitMotion::setReduced(true);
        auto* stack = new QStackedLayout(window_.get());
        // StackAll keeps both layers visible together; the default mode would show only the
        // current one.
        stack->setStackingMode(QStackedLayout::StackAll);
        page_ = new QWidget(window_.get());
        pageLayout_ = new QVBoxLayout(page_);
        host_ = new QWidget(window_.get());
        host_->setObjectName(QString::fromUtf16(PopupStack::kOverlayHostName));
        stack->addWidget(page_);
        stack->addWidget(host_);
        host_->raise();
        host_->hide();
        window_->resize(720, 640);
    }

    // Puts `widget` on the page and shows the window.
    template <typename W>
    W* add(W* widget) {
        pageLayout_->addWidget(widget);
        window_->show();
        drainEvents();
        return widget;
    }

    QWidget* window() const { return window_.get(); }
    QWidget* host() const { return host_; }

    // The open layer's content of that type, once it is there.
    template <typename W = QWidget>
    W* waitForPicker(const QString& name) {
        // Stays null if nothing of that name and type turns up in time, so callers check it before
        // use.
        W* found = nullptr;
        processEventsUntil([&] {
            found = host_->findChild<W*>(name);
            // A closing layer can still hold its widgets, so a match inside a finished one does
            // not end the wait.
            return found && !layerFinished(found);
        });
        return found;
    }
    bool anyLayerOpen() const {
        for (BlurredPopup* layer : host_->findChildren<BlurredPopup*>())
            if (!layer->finished()) return true;
        return false;
    }

private:
    // A widget outside any popup counts as finished too, so waitForPicker() does not settle for
    // it.
    static bool layerFinished(QWidget* widget) {
        BlurredPopup* layer = BlurredPopup::containing(widget);
        return !layer || layer->finished();
    }

    std::unique_ptr<QWidget> window_;
    QWidget* page_;
    QVBoxLayout* pageLayout_;
    QWidget* host_;
};

}  // namespace testing_support
