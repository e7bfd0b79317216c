// One diffusion-tensor import: the series' tensors and B0 (ImportDTISeries), then the brain mask
// and the colour and FA images, each stage on an owned worker holding the calculator, polled by
// DTIImportForm every frame. Stages: importing -> imported -> masked -> coloured.
//
// The image members sit behind one mutex; getters hand out counted copies. The busy flags are
// set by the starter (exchange), so two starts in one frame run one stage.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "rt/DiffusionImages.h"

class ImportDicomSeries;

class DTICalculator : public std::enable_shared_from_this<DTICalculator> {
  public:
    // Made only by std::make_shared: the workers hold the calculator.
    DTICalculator();
    ~DTICalculator();
    DTICalculator(const DTICalculator&) = delete;
    DTICalculator& operator=(const DTICalculator&) = delete;

    // Stores the series and starts the import worker; the program folder is read here, on the
    // caller's thread. Returns at once.
    void StartImport(const std::shared_ptr<ImportDicomSeries>& series);
    // The import worker's body: ImportDTISeries, then SetTensors and SetB0 (empty on failure,
    // which also marks the import failed).
    void Import(const std::string& programFolder);
    void Import(const std::string& programFolder, uint64_t stopGeneration);
    // Start a stage unless it runs; return at once.
    void StartBrainMask();
    void StartColourImage();
    // The stage bodies. Each ends quietly without its inputs; an aborted or failed stage ends as a
    // failed one, its reason logged.
    void ComputeBrainMask();
    void BuildColourImage();

    void SetMask(const DiffusionMaskPointer& mask); // then StartColourImage
    DiffusionMaskPointer GetMask();
    void SetB0(const DiffusionScalarPointer& b0);
    DiffusionScalarPointer GetB0();
    void SetTensors(const DiffusionTensorPointer& tensors); // then StartColourImage
    DiffusionTensorPointer GetTensors();
    void SetFA(const DiffusionScalarPointer& fa);
    DiffusionScalarPointer GetFA();
    void SetRGB(const DiffusionRGBAPointer& rgb);
    DiffusionRGBAPointer GetRGB();
    std::shared_ptr<ImportDicomSeries> GetSeries();

    bool IsImporting() const { return importBusy_.load(); }
    bool IsMaskBusy() const { return maskBusy_.load(); }
    bool IsColourBusy() const { return colourBusy_.load(); }
    // The import ended without tensors or B0; the reason was logged.
    bool ImportFailed() const { return importFailed_.load(); }
    // Filter work units: max(1, 2N - 1).
    int32_t GetThreadCount() const { return threadCount_; }

    // Lower intensity bound of the mask's region growing; set by the import form.
    std::atomic<float> MaskLowerBound{0.0f};

    // Aborts the running filters of every calculator (shutdown, before the workers are joined);
    // stages started afterwards run normally.
    static void StopAll();

  private:
    void ResultPublished();
    struct Images;

    std::mutex lock_; // guards images_ and series_
    std::unique_ptr<Images> images_;
    std::shared_ptr<ImportDicomSeries> series_;
    std::atomic<bool> importBusy_{false};
    std::atomic<bool> maskBusy_{false};
    std::atomic<bool> colourBusy_{false};
    std::atomic<bool> importFailed_{false};
    const int32_t threadCount_;
};

// The time step of the anisotropic-diffusion smoothing of a float image: (smallest spacing -
// 2.220446049250313e-16) / 16; 0.01 for an empty image.
double ComputeDiffusionTimeStep(const DiffusionScalarImage* image);
