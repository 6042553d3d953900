#pragma once

#include <sys/resource.h>

#include <csignal>

namespace testing_support {

// While it lives, this process can make no file any larger, as on a full disk: every
// write that would add bytes fails (EFBIG) instead of stopping the process. Check the
// results after it has gone, so that nothing the test reports is lost with them.
class FullDisk {
public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = saved_;
        full.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &full);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace testing_support
