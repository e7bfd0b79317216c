/*
 * Reads id and colour pairs from a scrambled table into process-wide state and answers colour
 * lookups from it. The load builds a local set and moves it into place under the mutex that
 * FindBezierObjectColor also takes, so a lookup finds either the old table or the complete new
 * one.
 */
#include "atlas/BezierColorTable.h"

#include <mutex>

#include "atlas/ScrambledTable.h"
#include "foundation/Log.h"

namespace {

constexpr size_t ReservedColors = 32768;

struct ColorState {
    std::mutex mutex;
    BezierColorTableSet tables;
};

// Never destroyed: colour rules may run while the process exits.
ColorState& State() {
    static auto* state = new ColorState;
    return *state;
}

} // namespace

const BezierColorTableSet& BezierColorTables() {
    return State().tables;
}

void ReadScrambledPair(std::istream& stream, BezierObjectColor& record, EncryptorState& state) {
    unsigned char id[4];
    if (ReadScrambledField(stream, state, id, sizeof id))
        record.id = LittleEndianInt32(id);
    unsigned char color[4];
    if (ReadScrambledField(stream, state, color, sizeof color))
        record.color = {color[0], color[1], color[2], color[3]};
}

void LoadBezierObjectColors() {
    ColorState& state = State();
    if (state.tables.loaded)
        return;
    BezierColorTableSet loaded;
    loaded.records.reserve(ReservedColors);
    LogEnter("Bezier Object Colors: Initializing");
    ScrambledTableReader reader("bocolors1.tss");
    if (reader.IsOpen()) {
        int32_t count = 0;
        reader.Skip(8);
        reader.Int32(count);
        // The count comes from the file, so the stream's state ends the loop as well; a count of 0
        // or less reads nothing.
        for (int32_t i = 0; i < count && reader.Good(); ++i) {
            // A colour not read stays -1, all four bytes set.
            auto record = std::make_unique<BezierObjectColor>();
            record->color = {255, 255, 255, 255};
            ReadScrambledPair(reader.Stream(), *record, reader.State());
            // A pair cut short is dropped whole, not stored with a default id or colour.
            if (!reader.Good())
                break;
            // The map points at heap records, so its pointers stay valid while the vector grows
            // and when the whole set is moved. A repeated id still adds a record, but emplace
            // leaves the map entry alone.
            loaded.map.emplace(record->id, record.get());
            loaded.records.push_back(std::move(record));
        }
    }
    LogLeave("Bezier Object Colors: Initializing");
    loaded.loaded = true;
    std::lock_guard lock(state.mutex);
    state.tables = std::move(loaded);
}

bool FindBezierObjectColor(int32_t id, ColorRGBA& color) {
    ColorState& state = State();
    std::lock_guard lock(state.mutex);
    const auto found = state.tables.map.find(id);
    if (found == state.tables.map.end())
        return false;
    color = found->second->color;
    return true;
}

void ResetBezierObjectColorsForTesting() {
    ColorState& state = State();
    std::lock_guard lock(state.mutex);
    state.tables = BezierColorTableSet{};
}
