// The avoidance structures of "avoidancestructures.tss": structures that must be spared, which
// the outline and model colours show in yellow.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

// The set of the last load; null until the first load. A load replaces the set, and holders of
// the previous one keep it alive.
std::shared_ptr<const std::set<int32_t>> AvoidanceStructures();

// Reads the file unless a set exists and is not empty. The ids run to an id 0 or to the end of
// the file.
void LoadAvoidanceStructures();

// Tests only: back to no set.
void ResetAvoidanceStructuresForTesting();
