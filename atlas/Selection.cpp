/*
 * Defines the selection globals and puts them back to no structures, orientation 0 and nothing
 * applied.
 */
#include "atlas/Selection.h"

int32_t GlobalRiskUid = -1;
int32_t TargetStructureUid = -1;
int32_t TargetOrientation = 0;
int32_t TargetSex = 0;
bool SelectionActive = false;

void ResetSelection() {
    GlobalRiskUid = -1;
    TargetStructureUid = -1;
    TargetOrientation = 0;
    TargetSex = 0;
    SelectionActive = false;
}
