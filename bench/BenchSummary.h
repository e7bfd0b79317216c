// A row of ./bench.sh's summary table, printed by the benchmark that measured it, so the goal
// is stated once, beside the figure: a line "summary", figure, Oculent's value, the peer's value,
// the ratio, the goal and "meets" or "short", separated by tabs. ./bench.sh adds the benchmark's
// name and collects the rows into its table and build-bench/bench-results.json.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// The ratio with two decimals, or with as many more (up to five) as it takes not to round it
// onto the figure of a ">= x" or "<= x" goal: 0.997 against ">= 1.00" reads 0.997, not 1.00.
inline std::string SummaryRatioText(double ratio, const std::string& goal) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ratio);
    if (goal.size() < 3 || (goal.compare(0, 2, ">=") != 0 && goal.compare(0, 2, "<=") != 0))
        return text;
    const double bound = std::strtod(goal.c_str() + 2, nullptr);
    for (int digits = 3; digits <= 5 && ratio != bound && std::strtod(text, nullptr) == bound; ++digits)
        std::snprintf(text, sizeof text, "%.*f", digits, ratio);
    return text;
}

inline void PrintSummaryRow(const std::string& figure, const std::string& oculent, const std::string& peer,
                            double ratio, const std::string& goal, bool meets) {
    std::printf("summary\t%s\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), oculent.c_str(), peer.c_str(),
                SummaryRatioText(ratio, goal).c_str(), goal.c_str(), meets ? "meets" : "short");
    std::fflush(stdout);
}

// printf-style text for the value columns.
template <typename... Values> std::string SummaryText(const char* format, Values... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}
