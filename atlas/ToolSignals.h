// The program-wide results of the area-of-interest and drill tools: their report lists and the
// signals raised whenever an area outline or a drill outline is created, copied or cleared.
// Main thread; slots run at once on the emitting thread.
#pragma once

#include <boost/signals2/signal.hpp>

#include <vector>

#include "atlas/ReportEntry.h"

// Never destroyed, so no exit-time destructor runs while a form still holds a connection.
boost::signals2::signal<void()>& AreasOfInterestChanged();
boost::signals2::signal<void()>& DrillChanged();
std::vector<ReportEntry>& AreaReportList();
std::vector<ReportEntry>& DrillReportList();
