// The structure colour table of "bocolors1.tss": a colour per structure id, which the outline
// and model colour rules take before the body area's layer colours. Loaded once per run.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <vector>

#include "foundation/Encryptor.h"
#include "gui/GuiTheme.h"

struct BezierObjectColor {
    int32_t id = 0;
    ColorRGBA color{255, 255, 255, 255};
};

// The records in file order own the entries; the map keeps the first record of an id.
struct BezierColorTableSet {
    std::map<int32_t, BezierObjectColor*> map;
    std::vector<std::unique_ptr<BezierObjectColor>> records;
    bool loaded = false;
};

// Never destroyed. Written by LoadBezierObjectColors only.
const BezierColorTableSet& BezierColorTables();

// Reads the file on the first call of the run; a missing file leaves the table empty and is
// not tried again.
void LoadBezierObjectColors();
// One entry: the id, then the colour, each 4 bytes read and unscrambled while the stream is
// good (a field not read keeps its value).
void ReadScrambledPair(std::istream& stream, BezierObjectColor& record, EncryptorState& state);
// The colour of id's first entry; false when the table has none.
bool FindBezierObjectColor(int32_t id, ColorRGBA& color);

// Tests only: forgets the table and the loaded flag.
void ResetBezierObjectColorsForTesting();
