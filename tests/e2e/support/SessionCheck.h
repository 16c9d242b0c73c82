#pragma once

// The end-to-end cases run only inside the bed that brings up their desktop session. Run
// anywhere else (a developer's ctest, a listing) they skip; under CI (CI=true) the beds are
// what runs them, so a session missing there means a bed that did not come up, and the case
// fails instead of passing as skipped.
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace karvo::e2e {

inline bool sessionRequired() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

} // namespace karvo::e2e

// In a test body or SetUp: unless `inside`, skips (or under CI fails) with what is needed.
#define KARVO_SKIP_OUTSIDE_SESSION(inside, needed)                                                           \
    do {                                                                                                     \
        if (!(inside)) {                                                                                     \
            if (::karvo::e2e::sessionRequired())                                                             \
                GTEST_FAIL() << "no session under CI: " << (needed);                                         \
            GTEST_SKIP() << (needed);                                                                        \
        }                                                                                                    \
    } while (false)
