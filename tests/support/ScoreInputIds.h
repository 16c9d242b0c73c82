#pragma once

// The DOM ids of the grade-recording site's score inputs, as its pages write them, for the
// simulated pages and the end-to-end checks alike.
#include <cstdio>
#include <string>

namespace karvo::test {

// An input of a score table: the row's item number with at least two digits ("ctl07",
// "ctl10", "ctl123"), then the heading's field name and number.
inline std::string scoreInputId(const char* repeater, int item, const char* field, int heading) {
    char id[160];
    std::snprintf(id, sizeof id, "ctl00_PageContent_%s_ctl%02d_%s%d", repeater, item, field, heading);
    return id;
}

inline std::string characteristicsInputId(int item, int heading) {
    return scoreInputId("TblTranscriptsQTableControlRepeater", item, "Q", heading);
}

inline std::string readingInputId(int item, int heading) {
    return scoreInputId("TblTranscriptsLTableControlRepeater", item, "L", heading);
}

} // namespace karvo::test
