#pragma once

// Everything that plans a fill, for the application's units that use all of it.
#include "KarvoCore/FillPlanError.h"
#include "KarvoCore/Rows.h"
#include "KarvoCore/ScoreTable.h"
#include "KarvoCore/SequentialPlan.h"
#include "KarvoCore/TableWritePlan.h"
