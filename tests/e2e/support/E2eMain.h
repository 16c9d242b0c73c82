#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QtGlobal>

#include <functional>

namespace karvo::e2e {

// The main of an end-to-end test program: ctest lists the tests outside any desktop
// session, so listing needs no display; running them needs a GUI application, inside which
// `run` runs them (by default, just the tests).
inline int runEndToEndTests(
    int argc, char** argv, const std::function<int()>& run = [] { return RUN_ALL_TESTS(); }) {
    // As in the application: libatspi must keep off the GUI thread's GLib context.
    qputenv("QT_NO_GLIB", "1");
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QGuiApplication app(argc, argv);
    return run();
}

} // namespace karvo::e2e
