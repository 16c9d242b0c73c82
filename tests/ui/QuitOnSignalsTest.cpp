#include "QuitOnSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <csignal>

namespace karvo {
namespace {

TEST(QuitOnSignals, TerminationEndsTheEventLoopNormally) {
    quitOnTerminationSignals();
    bool aboutToQuit = false;
    const auto connection =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&aboutToQuit] { aboutToQuit = true; });
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // A loop that does not end fails the test instead of hanging it.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(aboutToQuit);
    QObject::disconnect(connection);
}

} // namespace
} // namespace karvo
