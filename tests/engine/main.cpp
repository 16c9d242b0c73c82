#include <QCoreApplication>

#include <gtest/gtest.h>

// The engine posts to the main thread and hops there, so the tests run inside a Qt
// application whose event loop they spin while they wait.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
