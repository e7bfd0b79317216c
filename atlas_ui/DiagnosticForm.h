// DiagnosticForm: the form of the knowledge-assisted report (KAR). It holds the report view,
// its scroll bars, the buttons "Defaults", "All On" and "All Off", and one toggle button per
// tab of DiagnosticTabs.xml (the built-in "All" first). CreateReport is the one way in: the
// areas-of-interest and drill forms hand it the structures their tools met. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atlas/ReportEntry.h"
#include "atlas_ui/ReportRules.h"
#include "gui/Form.h"

class Button;
class DiagnosticText;
class Slider;
class ToggleButton;

// One tab: its button (owned by the form) and what DiagnosticTabs.xml says of it.
struct DiagnosticTab {
    ToggleButton* button = nullptr;
    DiagnosticTabDefinition definition;
};

class DiagnosticForm : public Form {
  public:
    DiagnosticForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~DiagnosticForm() override;

    // Rebuilds the report from the entries (normalised in place) with CustomAoI.xml, then
    // raises, shows and keeps the form on screen with both scroll bars at 0.
    void CreateReport(std::vector<ReportEntry>& entries);
    void CreateReport(std::vector<ReportEntry>&& entries) { CreateReport(entries); }
    // The built-in tab and those of DiagnosticTabs.xml.
    void ReadTabs();
    void EventOccured(Control* sender) override;
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    DiagnosticText* GetReportView() const { return view_; }
    Slider* GetVerticalScrollbar() const { return vertical_; }
    Slider* GetHorizontalScrollbar() const { return horizontal_; }
    const std::vector<std::unique_ptr<DiagnosticTab>>& GetTabs() const { return tabs_; }

    // Where a form of that rectangle goes to stay on a screen of that size: moved up and left
    // to end at its edges, but never above or left of 0.
    static void KeepOnScreen(int32_t& top, int32_t& left, int32_t width, int32_t height, int32_t screenWidth,
                             int32_t screenHeight);

  private:
    void ScrollToStart();

    Button* defaults_ = nullptr;
    Button* allOn_ = nullptr;
    Button* allOff_ = nullptr;
    DiagnosticText* view_ = nullptr;
    Slider* vertical_ = nullptr;
    Slider* horizontal_ = nullptr;
    std::vector<std::unique_ptr<DiagnosticTab>> tabs_;
};
