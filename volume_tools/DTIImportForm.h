// The tool window that follows a diffusion-tensor import: it polls its DTICalculator every frame,
// starts the brain mask once the B0 exists and the colour image once the mask does, shows the
// B0 (thresholded), FA and colour images, and on "Finish" puts "B0" and "RGB FA" into the atlas
// view's volume set. While it exists, the image views hand it their diffusion series.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/Form.h"

class Button;
class DTICalculator;
class HorizontalLayout;
class RGBAVolumeView;
class ThresholdedVolumeView;
class WindowedVolumeView;

class DTIImportForm : public Form {
  public:
    // Installs the image views' diffusion import handler (removed by the destructor).
    DTIImportForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~DTIImportForm() override;

    void SetDTICalculator(std::shared_ptr<DTICalculator> calculator);
    std::shared_ptr<DTICalculator> GetDTICalculator() const { return calculator_; }

    // The content layout inside the margins below the title band, placed twice.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    void OnUpdate() override;
    void EventOccured(Control* sender) override;

    Button* GetFinishButton() const { return finish_; }
    Button* GetCancelButton() const { return cancel_; }
    ThresholdedVolumeView* GetB0View() const { return b0View_; }
    WindowedVolumeView* GetFAView() const { return faView_; }
    RGBAVolumeView* GetColourView() const { return colourView_; }

  private:
    void Finish();
    void Cancel();

    std::shared_ptr<DTICalculator> calculator_;
    HorizontalLayout* rowLayout_ = nullptr;
    // Owned through the content layout.
    Button* finish_ = nullptr;
    Button* cancel_ = nullptr;
    ThresholdedVolumeView* b0View_ = nullptr;
    WindowedVolumeView* faView_ = nullptr;
    RGBAVolumeView* colourView_ = nullptr;
    // The mask's lower bound was taken from the view when the B0 first reached it.
    bool boundTaken_ = false;
    // The failure of this calculator's import was announced.
    bool failureShown_ = false;
};

// The text shown once when an import fails (caption "DTI Import").
extern const char* const DiffusionImportFailed;
