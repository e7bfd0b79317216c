// The transfer function of a volume: its value window, base colour and control points, and the
// lookup table built from them (RGBA floats, uploaded as a table-size x 1 texture that the
// volume programs sample as "Transfer"). The table builders are pure functions; the members
// that upload run only on a thread with a GL context and change nothing elsewhere.
//
// Lock order: the volume's lock may be held while one of these locks is taken, never the
// reverse. No operation holds two of these locks at once, except BuildDefaultLookupTable,
// which reads the colour (colour lock, released) before it takes the window lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/Locks.h"
#include "gui/Texture.h"

struct TransferFunctionPreset {
    float position = 0.0f;
    float opacity = 0.0f;
    // Red, green, blue and a fourth byte the table does not use.
    std::array<uint8_t, 4> color{0, 0, 0, 0};
};

using TransferFunctionPresetPtr = std::shared_ptr<TransferFunctionPreset>;
using TransferFunctionPresetList = std::vector<TransferFunctionPresetPtr>;
// Red, green, blue, alpha.
using TransferFunctionEntry = std::array<float, 4>;
using TransferFunctionTable = std::vector<TransferFunctionEntry>;

TransferFunctionPresetPtr MakeTransferFunctionPreset(float position, float opacity, std::array<uint8_t, 4> color);
bool PresetPositionLess(const TransferFunctionPresetPtr& a, const TransferFunctionPresetPtr& b);

constexpr uint32_t DefaultTransferTableSize = 4096;

// The table size limited to the largest texture side (a size not below it becomes it).
uint32_t ClampTableSize(uint32_t size, int32_t maxTextureSize);
// A linear ramp of the colour across the window: zero below it, the full colour from its top.
// A window reaching below 0 or above 1 keeps its slope over the table. A window given upside
// down is swapped in place (the caller stores the swap).
TransferFunctionTable BuildDefaultTable(uint32_t size, float& minimum, float& maximum,
                                        const std::array<uint8_t, 4>& color);
// Piecewise linear between neighbouring points (sorted by position; two or more); entries
// outside the first and last point stay zero.
TransferFunctionTable BuildPresetTable(uint32_t size, const TransferFunctionPresetList& sortedPresets);

class UseTransferFunction {
  public:
    // Window 0..1, white, no points, 4096 entries; the default table is built at once when a
    // context is current.
    UseTransferFunction();
    virtual ~UseTransferFunction();
    UseTransferFunction(const UseTransferFunction&) = delete;
    UseTransferFunction& operator=(const UseTransferFunction&) = delete;

    std::array<uint8_t, 4> GetColor();
    // The base colour of the default table; the caller rebuilds the table.
    void SetColor(const std::array<uint8_t, 4>& color);
    // Non-finite values are ignored. Below 0 stores 0 (above 1 stores 1); the other limit
    // follows so that minimum <= maximum.
    void SetWindowMinimum(float value);
    void SetWindowMaximum(float value);
    // A window that may reach past the values a volume holds (0..1), as a series' window does
    // when its data do not fill it: the getters give it clamped, as the setters above store it,
    // and the default table ramps across the whole of it, so every value keeps the grey the
    // window gives it. Non-finite limits are ignored; upside down they are swapped.
    void SetWindow(float minimum, float maximum);
    // The window the default table ramps across: SetWindow's limits, else the stored ones.
    std::pair<float, float> GetWindowRamp();
    float GetWindowMinimum();
    float GetWindowMaximum();

    void SetPresets(const TransferFunctionPresetList& presets);
    // Sorts the stored list by position (stable) and returns a copy.
    TransferFunctionPresetList GetPresets();
    void AddPreset(const TransferFunctionPresetPtr& preset);
    // Removes the first entry that is the same object.
    void RemovePreset(const TransferFunctionPresetPtr& preset);

    // Both return the lookup texture; without a current context they change nothing.
    const Texture& BuildDefaultLookupTable();
    const Texture& UpdateLookupTable();

    // Uploads the source's last table, floats as they are, into this lookup texture; it stays
    // until this function's next build (GL thread). Nothing without a context, for an empty
    // source or for itself.
    void CopyLookupTable(const UseTransferFunction& source);

    // Entries of the next build (GL thread).
    void SetTableSize(uint32_t size) { tableSize_ = size; }
    uint32_t GetTableSize() const { return tableSize_; }
    // The last table built (GL thread).
    const TransferFunctionTable& GetTable() const { return table_; }
    const Texture& GetLookupTexture() const { return lookupTexture_; }

  protected:
    // The lookup texture's name, forgotten or deleted where it is safe.
    void ReleaseLookupTexture();

  private:
    // Clamps the table size; false (nothing to build) without a context or for an empty table.
    bool PrepareBuild();
    void UploadTable();

    CriticalSection windowLock_;
    float windowMinimum_ = 0.0f;
    float windowMaximum_ = 1.0f;
    // The default table's window: the one SetWindow gave, else the stored one.
    float rampMinimum_ = 0.0f;
    float rampMaximum_ = 1.0f;
    CriticalSection presetLock_;
    TransferFunctionPresetList presets_;
    CriticalSection colorLock_;
    std::array<uint8_t, 4> color_{255, 255, 255, 255};
    uint32_t tableSize_ = DefaultTransferTableSize;
    TransferFunctionTable table_;
    Texture lookupTexture_;
    uint32_t lookupSerial_ = 0;
};
