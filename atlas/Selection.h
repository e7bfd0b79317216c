// The anatomy selection the whole program follows: the global risk structure, the target
// structure with its side and sex, and whether a selection is applied. Written by the root's
// GoToSelection and going home; read by the hierarchy tree, the key form and the tool bar.
// Main thread only.
#pragma once

#include <cstdint>

extern int32_t GlobalRiskUid;
extern int32_t TargetStructureUid;
// 0 right side, 1 left side, 2 both; -1 after going home.
extern int32_t TargetOrientation;
// 0 male, otherwise female.
extern int32_t TargetSex;
extern bool SelectionActive;

// Every member back to its start value (tests).
void ResetSelection();
