// The root document: the root control of the window. Every tool window is its child; it owns
// the patient directories and the DICOM storage service, routes every mouse event (through
// RootControl), runs the deferred tasks, draws the forms, the overlay picture and the
// watermark, creates the tool windows (FormCreation.cpp) and answers the quit and go-home
// questions. One instance, made by start-up and kept until the process ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Locks.h"
#include "gui/RootControl.h"
#include "scans/PatientDirectories.h"

class StoreSCP;
class Texture;

// The watermark notice and its fade after a screenshot.
constexpr const char* WatermarkNotice = "Korvane Oculent";
// Alpha of the watermark t seconds after the last shot: 255 * sqrt(0.5 sqrt(1 - t) + 0.5)
// up to 1 s, then 128.
int32_t WatermarkAlpha(double seconds);
// The watermark's text t seconds after the last shot (negative: no shot yet).
std::string WatermarkText(double seconds);

// The folder for saved work: save_to.cfg's first line in the program folder, environment
// variables expanded, created, kept when it is a folder; else programFolder +
// "/Oculent/Tess/SaveFiles/". Logs "Using Default Save File Directory: '...'" in every case.
std::string ResolveSaveDirectory(const std::string& programFolder);
// "%NAME%" and "${NAME}" replaced by the variable's value; unknown "%NAME%" kept verbatim,
// unknown "${NAME}" empty.
std::string ExpandEnvironmentText(const std::string& text);

class GLDocument : public RootControl {
  public:
    // "Doc" over GuiSize; starts the storage service (a failure is logged, the root is made).
    GLDocument();
    ~GLDocument() override;

    void Update() override;
    void OnUpdate() override;
    void Draw() override;
    void DrawContent() override;
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    // Clears the highlighted structures without raising HighlightCounter, before every event.
    void PreviewMouse(MouseEventArgs& event) override;
    // Events no control handled go to the atlas view while it shows a body area; a move it
    // leaves unhandled clears the highlights, and the pointer becomes the arrow.
    void OnMouseMove(MouseEventArgs& event) override;
    // Not for the end of a drag.
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    // Stops the storage service and deletes its scratch folder (shutdown's first step).
    // Listens for pushed objects once the browser's lists have connected to their directories,
    // so no received patient misses its row. Once; a failure is logged.
    void StartStorage();
    void StopStorage();
    // Waits (bounded) for the job workers (volume imports and the like), after the storage
    // service stopped and before any form goes: a job still running uses its forms and the scene.
    void JoinJobs();
    void HideAllForms();
    void SaveViewState();
    void RestoreViewState();
    void EnterCaptureMode();
    void LeaveCaptureMode();
    void OnGoHomeAnswer(int32_t button);

    // Form creation (FormCreation.cpp).
    bool CreateCoreForms();
    void ShowAgreement();
    void OnAgreementClosed(int32_t button);
    bool ToolWindowsMade() const { return toolWindowsMade_; }

    // After each presented frame (the loop's count of frames so far): the control map when
    // OCULENT_CONTROL_MAP names a file.
    void OnFramePresented(int64_t frames);
    // Each pass the loop waits with no frame due: the map's loop line says whether the program
    // has settled (no job running, no frame asked for at a later moment).
    void OnLoopIdle(int64_t frames);

    PatientDirectories& Directories() { return directories_; }
    const std::shared_ptr<StoreSCP>& StorageService() const { return storageService_; }
    size_t SavedViewStateCount() const { return savedViewStates_.size(); }

    // The hover-structure label: the element code writes it through AtlasHooks::hoverText from
    // any thread, the draw pass reads it; both under the label's lock.
    void SetHoverStructureText(const std::string& text);
    std::string GetHoverStructureText() const;
    // Where the label goes: one line height right of and above the pointer; none without
    // DrawName or a text.
    static std::optional<std::pair<double, double>>
    HoverLabelPosition(bool drawName, const std::string& text, int32_t lineHeight, double pointerX, double pointerY);

    std::string SaveDirectory;
    std::atomic<bool> CaptureOverlayShown{false};
    struct OverlayPicture {
        Texture* texture = nullptr;
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    } OverlayImage;

  private:
    void DrawWatermark();
    void DrawHoverLabel();
    void WriteControlMap();
    // The map file: the first-frame stamp, the loop line, the controls.
    void WriteMapFile();

    PatientDirectories directories_;
    std::shared_ptr<StoreSCP> storageService_;
    std::vector<std::map<std::string, bool>> savedViewStates_;
    mutable CriticalSection hoverLock_;
    std::string hoverStructureText_;
    int32_t lastScreenshotCounter_ = 0;
    int64_t lastScreenshotMs_ = -1;
    bool toolWindowsMade_ = false;
    bool controlMapWritten_ = false;
    std::string lastControlMap_;
    // "first-frame <CLOCK_MONOTONIC ns>" of the first presented frame.
    std::string firstFrameStamp_;
    // "frames <count> idle" or "frames <count> busy" as last written.
    std::string loopLine_;
    std::string writtenLoopLine_;
};
