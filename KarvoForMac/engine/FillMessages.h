#pragma once

#include "Platform.h"

#include <KarvoCore/FillPlan.h>

#include <QString>

#include <cstdint>
#include <vector>

// Every status text a fill run can show, in the teacher's language.
namespace karvo::messages {

// Why the desktop refused to run (a none refusal reads as the permission request).
QString refusal(Refusal reason);
QString noData();
QString noScoreCell();
QString stopped();
QString finished(bool clear);
QString countdown(std::int64_t seconds);
QString sequentialProgress(bool clear);
QString headingsUnreadable();
QString systemError();
QString clickStartColumn(std::int64_t heading);
QString headingsProgress(const std::vector<std::int64_t>& ticked, bool clear);
QString targetNotFound(std::int64_t heading, std::int64_t copiedRow);

// The message for a planning failure.
QString message(const FillPlanError& error);

} // namespace karvo::messages
