#include "bench/bench_support.h"

namespace bench {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "kestrova_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                 : new QCoreApplication(argc, argv);
    return *app;
}

TemporaryFolder::TemporaryFolder() {
    if (!directory_.isValid()) std::abort();
}

}  // namespace bench
