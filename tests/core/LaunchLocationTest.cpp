/*
 * Checks over a list of paths that a launch location counts as temporary under a root-level
 * /Volumes/ or with /AppTranslocation/ anywhere in it, in exactly that letter case.
 */
#include "KarvoCore/LaunchLocation.h"

#include <gtest/gtest.h>

namespace karvo {
namespace {

// Both slashes matter: "/Volumes" and "/x/AppTranslocation" lack the closing one,
// "Volumes/Karvo.app" the leading one.
TEST(IsTemporaryLaunchLocation, Paths) {
    const struct {
        const char* path;
        bool temporary;
    } cases[] = {
        {"/Volumes/Autofill Karvo/Autofill Karvo.app", true},
        {"/private/var/folders/x/AppTranslocation/1234/d/Autofill Karvo.app", true},
        {"/AppTranslocation/", true},
        {"/Applications/Autofill Karvo.app", false},
        {"/Users/t/Volumes/Karvo.app", false},
        {"/volumes/Karvo.app", false},
        {"Volumes/Karvo.app", false},
        {"/Volumes", false},
        {"/private/var/folders/x/apptranslocation/1/Karvo.app", false},
        {"/x/AppTranslocation", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(isTemporaryLaunchLocation(c.path), c.temporary);
    }
}

} // namespace
} // namespace karvo
