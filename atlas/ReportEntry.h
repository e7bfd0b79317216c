// ReportEntry: one structure of a knowledge-assisted or drill report, with the sides on which
// it was met.
#pragma once

#include <cstdint>
#include <string>

struct DiagnosticRecord;
struct Element;

struct ReportEntry {
    int32_t id = 0;
    Element* element = nullptr;
    DiagnosticRecord* diagnosticInfo = nullptr;
    // 0 none, 1 left only, 2 right only, 3 both.
    int32_t sides = 0;
    std::string text;
};

// The answer of a test that met nothing.
inline const ReportEntry NoHitResult{-1, nullptr, nullptr, 0, std::string()};
