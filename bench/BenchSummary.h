// A row of ./bench.sh's summary table, printed by the benchmark that measured it, so the goal
// is stated once, beside the figure: a line "summary", figure, Oculent's value, the peer's value,
// the ratio, the goal and "meets" or "short", separated by tabs. ./bench.sh adds the benchmark's
// name and collects the rows into its table and build-bench/bench-results.json.
#pragma once

#include <cstdio>
#include <string>

inline void PrintSummaryRow(const std::string& figure, const std::string& oculent, const std::string& peer,
                            double ratio, const std::string& goal, bool meets) {
    std::printf("summary\t%s\t%s\t%s\t%.2f\t%s\t%s\n", figure.c_str(), oculent.c_str(), peer.c_str(), ratio,
                goal.c_str(), meets ? "meets" : "short");
    std::fflush(stdout);
}

// printf-style text for the value columns.
template <typename... Values> std::string SummaryText(const char* format, Values... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}
