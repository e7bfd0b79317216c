// One run of the built oculent for the end-to-end tests: its own program folder (config.cfg
// 1024 x 768 at 100 %, StoreSCP.cfg on a free port), instance lock and control map, started
// windowed and headless; what it logs, the controls it shows, its window and its pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "platform/Process.h"

struct ScreenRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t CentreX() const { return left + width / 2; }
    int32_t CentreY() const { return top + height / 2; }
    bool Holds(int32_t x, int32_t y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};

// Polls until the condition holds; false after the bound (only a hang reaches the default).
bool WaitUntil(const std::function<bool()>& condition, int32_t timeoutMs = testing_support::HangTimeoutMs);
// The control whose full name ends with the suffix; false when none is shown.
bool FindControl(const std::map<std::string, ScreenRect>& controls, const std::string& suffix, ScreenRect& rect);
// The browser's rows of patients received by the storage service.
constexpr const char* ReceivedRows = ".PACSPreviewForm.StorePatientSelectionForm.ListPatients.PatientSummary";
// The regular files of the folder (and of its subfolders when recursive), sorted.
std::vector<std::string> FilesIn(const std::string& folder, bool recursive = false);
// Every shown control whose full name ends with the suffix, in the map's order.
std::vector<ScreenRect> ControlsEndingWith(const std::vector<std::pair<std::string, ScreenRect>>& controls,
                                           const std::string& suffix);
// With OCULENT_E2E_PICTURES naming a folder: the window as a binary PPM "<name>.ppm" there, for a
// person looking into a failed run.
void KeepPicture(const std::string& name, const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
// The built programs and the scripted capture card library the runs use.
const char* OculentProgram();
const char* AtlasgenProgram();
const char* MakeDicomFixturesProgram();
const char* IgtlTestServerProgram();
const char* TestCaptureLibrary();
// Runs a program to its end; its exit status (-1 when it could not start), output lines kept.
int RunTool(const std::vector<std::string>& arguments, std::vector<std::string>* output = nullptr);

// The window edge a docked form slides out from.
enum class DockEdge { Left, Bottom };

class OculentRun {
  public:
    OculentRun();
    ~OculentRun();

    // Starts the program with "--windowed" and the extra arguments, in this run's environment.
    bool Start(const std::vector<std::string>& extra = {}, bool captureOutput = false);
    // Start (with Start's extra arguments), then a real click on the agreement's "Accept" once the
    // first frame shows it; false when the program or its window did not come up.
    bool StartAndAccept(const std::vector<std::string>& extra = {});
    // The port this run wrote into StoreSCP.cfg: the program's DICOM storage service listens there.
    uint16_t StoragePort() const { return storagePort_; }
    // Every log file of the program folder, oldest first, joined.
    std::string LogText() const;
    bool WaitForLog(const std::string& needle, int32_t timeoutMs = testing_support::HangTimeoutMs) const;
    // The control map's controls (empty before the first frame).
    std::map<std::string, ScreenRect> Controls() const;
    // Every line of the control map in its order, controls of one name (a list's rows) included.
    std::vector<std::pair<std::string, ScreenRect>> ControlList() const;
    bool HasFirstFrame() const;
    // The map's loop line: the frames presented so far, and whether the loop last waited with
    // nothing to do (no job running, no frame asked for at a later moment). False before the
    // first frame.
    bool LoopState(int64_t& frames, bool& idle) const;
    // Waits until the program has settled by its own account: its loop waits with nothing to do
    // and has drawn no frame for SettledSpanMs (work that other threads hand on without a job,
    // such as a filing thread's next step, asks for a frame or starts a job well within it).
    // False when it never settles (a hang, or drawing that never stops).
    bool WaitUntilSettled(int32_t timeoutMs = testing_support::HangTimeoutMs) const;
    static constexpr int32_t SettledSpanMs = 500;
    // The window's X id (class "oculent"), 0 when none is shown.
    unsigned long WindowId() const;
    // The window's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
    std::vector<uint32_t> Pixels(int32_t& width, int32_t& height) const;
    // A real click (xdotool) at window coordinates.
    void Click(int32_t x, int32_t y) const;
    // Slides the docked form out from its edge and leaves the pointer resting on its control (full
    // name), whose rectangle it gives. The form stays out only while the pointer is on one of its
    // controls, not on its bare margin, and goes a second after that ends: so the pointer rests on
    // the form's strip until the form is out, then on the control, and this returns once one frame
    // shows the form out with the pointer over that control; a form that went meanwhile is
    // brought out again. False at once when the form is out without the control.
    bool SlideOutOnto(const std::string& form, DockEdge edge, const std::string& control, ScreenRect& rect) const;
    // SlideOutOnto, then a click of the button (xdotool's number) where the pointer rests.
    bool SlideOutAndClick(const std::string& form, DockEdge edge, const std::string& control, int button = 1) const;
    // Whether a control whose full name ends with the suffix is shown.
    bool Shown(const std::string& suffix) const;
    // Waits for a control whose full name ends with the suffix and clicks its centre; false when
    // none came (a hang).
    bool ClickControl(const std::string& suffix) const;
    // The browser from the tool bar's toggle, View on the received patient (unless the study page
    // shows already) and the thumbnail's import button; false when a step's control never came.
    bool ImportThroughTheBrowser() const;
    // A drag of the button (xdotool's number, left by default) through the points (window
    // coordinates): press at the first, a move to each next one, release at the last.
    void Drag(const std::vector<std::pair<int32_t, int32_t>>& points, int button = 1) const;
    bool WaitForExit(int& status, int32_t timeoutMs = testing_support::HangTimeoutMs);
    // storescu to the program's storage port, with time-outs only a hang reaches; its exit status.
    int PushToStorage(const std::vector<std::string>& files) const;
    // SIGTERM, as a session's logout sends it: the program must end by itself with status 0
    // (a failure is reported to the running test).
    void ExpectCleanEndOnTerm();

    // Processor time the process has used so far (user and system, all threads), in seconds.
    double ProcessorSeconds() const;

    const std::string& Home() const { return home_.Path(); }
    ChildProcess& Process() { return process_; }

  private:
    // The control map read once: its controls in order and the full name on its hover line (the
    // control under the pointer as the frame saw it, "-" for none).
    void ReadMap(std::vector<std::pair<std::string, ScreenRect>>& controls, std::string& hover) const;

    testing_support::TempFolder home_;
    uint16_t storagePort_ = 0;
    std::vector<std::unique_ptr<testing_support::ScopedEnvironment>> environment_;
    ChildProcess process_;
};
