// The tumour table of "tumors.tss", which the body-area selection wizard offers, and the index
// of the tumour chosen last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TumorStructure {
    int32_t structureId = 0;
    // Side flags the hierarchy tree applies to the structure's left and right visibility.
    uint8_t firstSide = 0;
    uint8_t secondSide = 0;
};

struct TumorRecord {
    std::vector<TumorStructure> structures;
    uint8_t forMale = 0;
    uint8_t forFemale = 0;
    int32_t bodyArea = 0;
    // Site, cell type, T stage and N stage.
    std::string text1;
    std::string text2;
    std::string text3;
    std::string text4;
    int32_t riskStructureId = 0;
    int32_t targetStructureId = 0;
    // 1: "Midline" is offered as side.
    uint8_t midline = 0;
    // Not 0: "Right" and "Left" are offered.
    uint8_t lateral = 0;
};

// The records of the last load, in file order; main thread. Never destroyed.
std::vector<std::unique_ptr<TumorRecord>>& TumorList();
// The tumour chosen last; 0 after every load and when the shell goes home.
extern int32_t SelectedTumorIndex;

// Replaces TumorList by the file's records; records a short file does not reach stay empty.
void LoadTumorList();
