/*
 * Builds each signal and report list on its first call and returns that same heap object ever
 * after, so references to them stay valid until exit.
 */
#include "atlas/ToolSignals.h"

boost::signals2::signal<void()>& AreasOfInterestChanged() {
    static auto* signal = new boost::signals2::signal<void()>;
    return *signal;
}

boost::signals2::signal<void()>& DrillChanged() {
    static auto* signal = new boost::signals2::signal<void()>;
    return *signal;
}

std::vector<ReportEntry>& AreaReportList() {
    static auto* list = new std::vector<ReportEntry>;
    return *list;
}

std::vector<ReportEntry>& DrillReportList() {
    static auto* list = new std::vector<ReportEntry>;
    return *list;
}
