#include "app/widget/table/table_rows.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A list that notes the thread it was freed on.
class ReleaseProbeRows : public TableRows {
public:
    ReleaseProbeRows(int size, std::atomic<QThread*>& freedOn) : size_(size), freedOn_(freedOn) {}
    ~ReleaseProbeRows() override { freedOn_ = QThread::currentThread(); }
    int size() const override { return size_; }

private:
    int size_;
    std::atomic<QThread*>& freedOn_;
};

TEST(TableRowsRelease, LastHolderOfALongListFreesItOffTheUiThreadAndOthersOnlyLetGo) {
    std::atomic<QThread*> freedOn = nullptr;
    auto rows = std::make_shared<const ReleaseProbeRows>(100'000, freedOn);
    releaseTableRows(rows);  // a copy; this holder is left, so nothing is freed
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(freedOn.load(), nullptr);
    EXPECT_EQ(rows.use_count(), 1);
    releaseTableRows(std::move(rows));
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_NE(freedOn.load(), nullptr);
    EXPECT_NE(freedOn.load(), QThread::currentThread());

    // A short list is freed at once, where it is let go.
    freedOn = nullptr;
    releaseTableRows(std::make_shared<const ReleaseProbeRows>(10, freedOn));
    EXPECT_EQ(freedOn.load(), QThread::currentThread());
}

}  // namespace
