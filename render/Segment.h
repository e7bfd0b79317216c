// A segment: one named, coloured mesh object of the atlas view's segment list. It is drawn as
// any ComplexObject is (nothing gives it a mesh yet, so a new one draws nothing).
//
// Threads: the name is guarded by its own lock; the hidden flag is atomic, so the row that
// binds it and the drawing may meet on different threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/Locks.h"
#include "render/ComplexObject.h"

class Segment : public ComplexObject {
  public:
    // A random opaque colour and the name "SegmentedObject n", n counting every segment made
    // in this process from 1 (never reset, so deleting one never reuses its number).
    Segment();
    ~Segment() override;

    void SetName(const std::string& name);
    std::string GetName();

    // Shown inverted by the row's "Visible" toggle; DrawAll leaves hidden segments out.
    std::atomic<bool> hidden{false};

  private:
    CriticalSection nameLock_;
    std::string name_;
};
