#include "app/utils/process_state.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every App test runs with a fresh process state: nothing that one test leaves in the
// preferences, the log, the texts, the clock, the time zone or the listener counts
// reaches the next. What the test queued is handled before its state goes.
class FreshProcessState : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { state_ = std::make_unique<ScopedProcessState>(); }
    void OnTestEnd(const testing::TestInfo&) override {
        testing_support::drainEvents();
        state_.reset();
    }

    std::unique_ptr<ScopedProcessState> state_;
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
    return true;
}();

}  // namespace
