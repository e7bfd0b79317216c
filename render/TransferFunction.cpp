/*
 * Builds colour lookup tables on the CPU and uploads them as a texture one row high. The setters
 * store the window, colour or points under a lock for each, and the texture follows when a build
 * method is called. Both build methods first go through PrepareBuild, then fill the table from the
 * window ramp or from the sorted points, and end in UploadTable. The table, its size and the
 * texture are not locked, so they belong to the GL thread.
 */
#include "render/TransferFunction.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gui/GLWindow.h"
#include "render/GLNameRelease.h"

TransferFunctionPresetPtr MakeTransferFunctionPreset(float position, float opacity, std::array<uint8_t, 4> color) {
    auto preset = std::make_shared<TransferFunctionPreset>();
    preset->position = position;
    preset->opacity = opacity;
    preset->color = color;
    return preset;
}

// Strict, as the sort in GetPresets requires. Both pointers are dereferenced, so the list may not
// hold null entries.
bool PresetPositionLess(const TransferFunctionPresetPtr& a, const TransferFunctionPresetPtr& b) {
    return a->position < b->position;
}

// With a limit of 2048, 4096 becomes 2048 and 1024 stays. A limit of zero or less gives 0, which
// PrepareBuild treats as nothing to build.
uint32_t ClampTableSize(uint32_t size, int32_t maxTextureSize) {
    const uint32_t maximum = maxTextureSize > 0 ? static_cast<uint32_t>(maxTextureSize) : 0u;
    return size >= maximum ? maximum : size;
}

TransferFunctionTable BuildDefaultTable(uint32_t size, float& minimum, float& maximum,
                                        const std::array<uint8_t, 4>& color) {
    TransferFunctionTable table(size, TransferFunctionEntry{0, 0, 0, 0});
    if (table.empty())
        return table;
    const TransferFunctionEntry c{color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f};
    if (minimum > maximum)
        std::swap(minimum, maximum);
    const float n = static_cast<float>(size);
    // Brings a table position into 0 to n - 1. A NaN product fails the comparison and gives 0, so
    // the index conversions below stay in range.
    const auto limit = [n](double product) {
        const auto value = static_cast<float>(product);
        return value > 0.0f ? std::min(value, n - 1.0f) : 0.0f;
    };
    const float lo = limit(static_cast<double>(n) * minimum);
    const float hi = limit(static_cast<double>(n) * maximum);
    // A window reaching past the table keeps its slope: the ramp starts above zero at the first
    // entry, or ends below the full colour at the last.
    const bool pastTop = maximum > 1.0f;
    // The ramp's ends may lie off the table while lo and hi stay on it. With 8 entries and a
    // window of -0.5 to 0.5, rampLow is -4 and hi is 4, so entry 0 gets (0 + 4) / 8 = 0.5 of the
    // colour.
    const float rampLow = minimum < 0.0f ? static_cast<float>(static_cast<double>(n) * minimum) : lo;
    const float rampHigh = pastTop ? static_cast<float>(static_cast<double>(n) * maximum) : hi;
    // Below the window stays zero; the ramp's last entry is overwritten by the full colour, so
    // a window of zero width needs no division.
    for (auto j = static_cast<size_t>(lo); j <= static_cast<size_t>(hi); ++j) {
        const float t = rampHigh > rampLow ? (static_cast<float>(j) - rampLow) / (rampHigh - rampLow) : 0.0f;
        table[j] = {c[0] * t, c[1] * t, c[2] * t, c[3]};
    }
    if (!pastTop) {
        for (auto k = static_cast<size_t>(hi); k < table.size(); ++k)
            table[k] = c;
    }
    return table;
}

TransferFunctionTable BuildPresetTable(uint32_t size, const TransferFunctionPresetList& sortedPresets) {
    TransferFunctionTable table(size, TransferFunctionEntry{0, 0, 0, 0});
    if (table.empty())
        return table;
    const double n = static_cast<double>(static_cast<float>(size));
    // With 8 entries, position 0.5 gives entry 4, and 1.0 gives 8, which is limited to 7.
    const auto index = [n](const TransferFunctionPreset& point) -> size_t {
        const double value = std::floor(point.position * n);
        // NaN positions land here too.
        if (!(value > 0.0))
            return 0;
        return static_cast<size_t>(std::min(value, n - 1.0));
    };
    const auto colorOf = [](const TransferFunctionPreset& point) {
        return TransferFunctionEntry{point.color[0] / 255.0f, point.color[1] / 255.0f, point.color[2] / 255.0f,
                                     point.opacity};
    };
    for (size_t k = 1; k < sortedPresets.size(); ++k) {
        const TransferFunctionPreset& p = *sortedPresets[k - 1];
        const TransferFunctionPreset& q = *sortedPresets[k];
        const size_t s = index(p);
        const size_t e = index(q);
        // Sorted positions give s <= e. Unsorted ones, or a NaN that maps to 0, could run
        // backwards, where e - s would wrap round.
        if (s > e)
            continue;
        const TransferFunctionEntry a = colorOf(p);
        const TransferFunctionEntry b = colorOf(q);
        TransferFunctionEntry d{0, 0, 0, 0};
        // Two points on one entry need no step, and the division by zero is avoided. The entry
        // takes p's colour until a following pair, which starts there, writes q's.
        if (e > s) {
            const auto steps = static_cast<float>(e - s);
            for (int i = 0; i < 4; ++i)
                d[i] = (b[i] - a[i]) / steps;
        }
        TransferFunctionEntry value = a;
        // From 0 at entry 2 to 1 at entry 6 the step is 0.25, giving 0, 0.25, 0.5, 0.75 and 1.
        // Both ends are written, so the next pair begins by rewriting the shared entry.
        for (size_t i = s; i <= e; ++i) {
            table[i] = value;
            for (int c = 0; c < 4; ++c)
                value[c] += d[c];
        }
    }
    return table;
}

UseTransferFunction::UseTransferFunction() {
    BuildDefaultLookupTable();
}

UseTransferFunction::~UseTransferFunction() {
    ReleaseLookupTexture();
}

void UseTransferFunction::ReleaseLookupTexture() {
    ReleaseTextureName(lookupTexture_.name, lookupSerial_);
    lookupTexture_.name = 0;
}

std::array<uint8_t, 4> UseTransferFunction::GetColor() {
    ScopedLock lock(colorLock_);
    return color_;
}

void UseTransferFunction::SetColor(const std::array<uint8_t, 4>& color) {
    ScopedLock lock(colorLock_);
    color_ = color;
}

void UseTransferFunction::SetWindowMinimum(float value) {
    if (!std::isfinite(value))
        return;
    ScopedLock lock(windowLock_);
    windowMinimum_ = value < 0.0f ? 0.0f : value;
    // With a window of 0 to 0.5, a minimum of 0.8 moves the maximum to 0.8 as well.
    if (windowMinimum_ > windowMaximum_)
        windowMaximum_ = windowMinimum_;
    // Replaces the limits of an earlier SetWindow, so the ramp no longer reaches past the stored
    // window.
    rampMinimum_ = windowMinimum_;
    rampMaximum_ = windowMaximum_;
}

void UseTransferFunction::SetWindowMaximum(float value) {
    if (!std::isfinite(value))
        return;
    ScopedLock lock(windowLock_);
    windowMaximum_ = value > 1.0f ? 1.0f : value;
    if (windowMinimum_ > windowMaximum_)
        windowMinimum_ = windowMaximum_;
    rampMinimum_ = windowMinimum_;
    rampMaximum_ = windowMaximum_;
}

void UseTransferFunction::SetWindow(float minimum, float maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return;
    if (minimum > maximum)
        std::swap(minimum, maximum);
    ScopedLock lock(windowLock_);
    // For -0.5 to 1.5 the getters report 0 to 1 while the ramp keeps -0.5 to 1.5. All four values
    // change under one lock, so no reader sees half a window.
    windowMinimum_ = std::clamp(minimum, 0.0f, 1.0f);
    windowMaximum_ = std::clamp(maximum, 0.0f, 1.0f);
    rampMinimum_ = minimum;
    rampMaximum_ = maximum;
}

std::pair<float, float> UseTransferFunction::GetWindowRamp() {
    ScopedLock lock(windowLock_);
    return {rampMinimum_, rampMaximum_};
}

float UseTransferFunction::GetWindowMinimum() {
    ScopedLock lock(windowLock_);
    return windowMinimum_;
}

float UseTransferFunction::GetWindowMaximum() {
    ScopedLock lock(windowLock_);
    return windowMaximum_;
}

void UseTransferFunction::SetPresets(const TransferFunctionPresetList& presets) {
    ScopedLock lock(presetLock_);
    presets_ = presets;
}

TransferFunctionPresetList UseTransferFunction::GetPresets() {
    ScopedLock lock(presetLock_);
    // Points at the same position keep the order in which they were added, which decides whose
    // colour ends up on their shared entry. The returned list shares the preset objects with the
    // stored one.
    std::stable_sort(presets_.begin(), presets_.end(), PresetPositionLess);
    return presets_;
}

void UseTransferFunction::AddPreset(const TransferFunctionPresetPtr& preset) {
    ScopedLock lock(presetLock_);
    presets_.push_back(preset);
}

void UseTransferFunction::RemovePreset(const TransferFunctionPresetPtr& preset) {
    ScopedLock lock(presetLock_);
    const auto found = std::find(presets_.begin(), presets_.end(), preset);
    if (found != presets_.end())
        presets_.erase(found);
}

bool UseTransferFunction::PrepareBuild() {
    // Without a context the texture limit reads 0, which would shrink the table for good.
    if (!GL::HasCurrentContext())
        return false;
    tableSize_ = ClampTableSize(tableSize_, GetMaxTextureSize());
    if (tableSize_ == 0) {
        table_.clear();
        return false;
    }
    return true;
}

void UseTransferFunction::UploadTable() {
    // A texture name means something only in the context that made it. After a change of context
    // the old number is forgotten, not deleted, since it could belong to another texture there.
    if (lookupSerial_ != GL::ContextSerial())
        lookupTexture_.name = 0;
    UploadTexture2D(lookupTexture_, table_.data(), static_cast<int32_t>(table_.size()), 1, GL_FLOAT, GL_RGBA, GL_RGBA16,
                    GL_CLAMP_TO_EDGE);
    lookupSerial_ = GL::ContextSerial();
}

const Texture& UseTransferFunction::BuildDefaultLookupTable() {
    if (!PrepareBuild())
        return lookupTexture_;
    const std::array<uint8_t, 4> color = GetColor();
    // Held while the table is built, because BuildDefaultTable takes the ramp limits by reference
    // and may swap them.
    ScopedLock lock(windowLock_);
    table_ = BuildDefaultTable(tableSize_, rampMinimum_, rampMaximum_, color);
    UploadTable();
    return lookupTexture_;
}

const Texture& UseTransferFunction::UpdateLookupTable() {
    if (!PrepareBuild())
        return lookupTexture_;
    const TransferFunctionPresetList points = GetPresets();
    // One point spans no range, so the window ramp is used instead.
    if (points.size() < 2)
        return BuildDefaultLookupTable();
    table_ = BuildPresetTable(tableSize_, points);
    UploadTable();
    return lookupTexture_;
}

void UseTransferFunction::CopyLookupTable(const UseTransferFunction& source) {
    if (&source == this || source.table_.empty() || !GL::HasCurrentContext())
        return;
    // The size set for this function's own builds stays, so the table may differ from it in length
    // until the next build.
    table_ = source.table_;
    UploadTable();
}
