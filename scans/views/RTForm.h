// The hidden tool window that carries an RT import: LoadRTFolder imports a study into the atlas
// view's volume set (one series volume per loaded volume), and BuildRegionMasks rasterises every
// region of interest slice by slice on the GPU into a mask that becomes a mesh object of the set.
//
// Threads: LoadRTFolder runs on the RT job's worker; BuildRegionMasks on whichever thread has a
// GL context current (the worker's own, or the main thread through the main task queue), which
// hands each region's surface to a short-lived worker of its own and adds the objects in region
// order before it returns. The busy flag refuses a second import from the start of a load until
// its masks are built.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "gui/Form.h"

class ImportDicomStudy;
class ProgressBarForm;
class VolumeTexture;

class RTForm : public Form {
  public:
    RTForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~RTForm() override;

    // The progress form is only held while the load runs.
    void LoadRTFolder(std::shared_ptr<ImportDicomStudy> study, std::shared_ptr<ProgressBarForm> progress);
    // Needs a current GL context; clears busy on every way out.
    void BuildRegionMasks();

    bool IsBusy() const { return busy_.load(); }
    // The regions of the last import (0 before any).
    size_t GetNumberOfRegions();

    // Sees each region's mask (w x h x d floats, slice after slice) before its object is made,
    // on the building thread; tests compare it with their own fill. The floats are made for the
    // observer alone: the build itself keeps the read-back bytes.
    using MaskObserver = std::function<void(size_t region, const std::vector<float>& mask)>;
    void SetMaskObserver(MaskObserver observer);

  private:
    struct Imported;

    std::atomic<bool> busy_{false};
    // Guards imported_ (target volume and series) and the observer.
    CriticalSection lock_;
    std::unique_ptr<Imported> imported_;
    MaskObserver maskObserver_;
};

// Registers the RT form as the factory of its row of the shell's tool windows.
void RegisterRTForm();
