#pragma once

#include "app/model/profile.h"
#include "app/model/time_slot.h"
#include "app/widget/pickers/time_picker_panel.h"
#include "tests/support/screen_test.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace mode_time_test {

using namespace Qt::StringLiterals;

inline TimeSlot modeTimeSlot(QStringList days, const QString& start, const QString& end, const QString& name = {}) {
    return TimeSlot(std::move(days), start, end, name);
}

// A slot's days, start and end, which is what the merge and the tabs decide.
inline std::vector<QString> modeTimeSlotsText(const std::vector<TimeSlot>& slots) {
    std::vector<QString> out;
    for (const TimeSlot& s : slots) out.push_back(s.days.join(u',') + u' ' + s.startTime + u'-' + s.endTime);
    return out;
}

// The screen fixture with a page and the overlay host that the dialogs and pickers open in.
class ModeTimeScreenTest : public testing_support::ScreenTest {
protected:
    QWidget& page() {
        if (page_) return *page_;
        page_ = new QWidget;
        page_->setObjectName(u"tid_mode_time_page"_s);
        new QVBoxLayout(page_);
        host_ = &showUnderPopupLayer(page_);
        window().resize(720, 900);
        testing_support::drainEvents();
        return *page_;
    }
    // Puts `widget` on the page.
    template <typename W>
    W* onPage(W* widget) {
        page().layout()->addWidget(widget);
        testing_support::drainEvents();
        return widget;
    }
    QWidget* host() { return host_; }

    // The open layer's content of that type, once it is there; null when it never came.
    template <typename W>
    W* openLayer(const QString& name = {}) {
        W* found = nullptr;
        testing_support::processEventsUntil([&] {
            for (W* candidate : host_->findChildren<W*>(name)) {
                BlurredPopup* layer = BlurredPopup::containing(candidate);
                if (layer && !layer->finished()) found = candidate;
            }
            return found != nullptr;
        });
        return found;
    }
    bool anyLayerOpen() const {
        if (!host_) return false;
        for (BlurredPopup* layer : host_->findChildren<BlurredPopup*>())
            if (!layer->finished()) return true;
        return false;
    }
    // Answers the open time picker with `time` (OK).
    void pickTime(TimeOfDay time) {
        auto* picker = openLayer<TimePickerPanel>(u"tid_time_picker"_s);
        ASSERT_NE(picker, nullptr);
        picker->setTime(time);
        QTest::mouseClick(picker->findChild<QWidget*>(QString::fromUtf16(TimePickerPanel::kOkId)), Qt::LeftButton);
        testing_support::drainEvents();
    }
    // The fixture's present on the fake clock, for the tabs and fields.
    std::function<QDateTime()> clockNow() {
        return [this] { return now(); };
    }

private:
    QWidget* page_ = nullptr;
    QWidget* host_ = nullptr;
};

}  // namespace mode_time_test
