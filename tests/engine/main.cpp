#include <QCoreApplication>

#include <gtest/gtest.h>

// Qt is not built with ThreadSanitizer: a QThread's end is handed to the thread that
// deletes it through a futex the checker cannot see, so it takes the wake-up of Qt's own
// wait condition and that condition's destruction for a race. Nothing of ours is involved.
extern "C" const char* __tsan_default_suppressions() { return "race:QWaitCondition::~QWaitCondition\n"; }

// The engine posts to the main thread and hops there, so the tests run inside a Qt
// application whose event loop they spin while they wait.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
