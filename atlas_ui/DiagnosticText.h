// The report view of the knowledge-assisted report ("DiagText"): a scrolled list of group
// headings, each with an on/off toggle, Up and Down buttons and its title, and under an open
// heading one row per diagnostic text with a check box. Rows link to the atlas as page links
// do. The view owns its headings, a heading its rows; none of them is in a child list: the view
// draws them and forwards shifted copies of its events, heading by heading, row by row.
//
// Main thread. Headings and rows are deleted only by a rebuild, which their own handlers never
// start (tab buttons, "Defaults" and report requests do).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atlas/ReportEntry.h"
#include "atlas_ui/ReportRules.h"
#include "gui/Control.h"

class CheckBox;
class DiagnosticHeading;
class DownButton;
class Menu;
class PictureToggleButton;
class Slider;
class UpButton;
struct DiagnosticGroup;
struct DiagnosticTab;
struct Element;

// One row: its text, whether it counts in the report text, and the structure it links to.
class DiagnosticLink : public Control {
  public:
    DiagnosticLink(int32_t structureId, DiagnosticHeading* heading, const std::string& text, bool included);
    ~DiagnosticLink() override;

    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;

    // Highlight colour while the structure is highlighted, its colour while shown on a side,
    // else the link colour.
    ColorRGBA RowColor();

    bool included = true;
    int32_t GetStructureId() const { return structureId_; }
    Element* GetElement() const { return element_; }
    CheckBox* GetCheckBox() const { return check_; }
    const ColorRGBA& GetColor() const { return color_; }

  private:
    void HighlightAlone();

    int32_t structureId_ = 0;
    Element* element_ = nullptr;
    CheckBox* check_ = nullptr;
    ColorRGBA color_{255, 255, 255, 255};
};

class DiagnosticText;

// One group of the report.
class DiagnosticHeading : public Control {
  public:
    DiagnosticHeading(DiagnosticText* view, DiagnosticGroup* group, bool on);
    // Deletes the rows, the toggle and the arrows; an open header menu forgets the heading.
    ~DiagnosticHeading() override;

    // Appends a row of the text (included while the heading is on).
    DiagnosticLink* AddRow(int32_t structureId, const std::string& text);

    // The toggle sets every row's inclusion; Up and Down move the heading; the view is told.
    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    // Turn the group on (off) as its toggle would.
    void Disable() override;
    void Enable() override;

    // Hands the event (origin at this heading's top) to the title line, then to each row while
    // on; moves its y past the heading as it goes, so the next heading gets it at its origin.
    void Route(MouseEventArgs& event, void (Control::*handler)(MouseEventArgs&));
    // The height the heading takes in the view: title, rows while on, an empty line.
    int32_t TotalHeight();
    ReportGroup ToReportGroup() const;

    bool on = true;
    DiagnosticText* GetView() const { return view_; }
    DiagnosticGroup* GetGroup() const { return group_; }
    const std::vector<DiagnosticLink*>& GetRows() const { return rows_; }
    PictureToggleButton* GetToggle() const { return toggle_; }
    UpButton* GetUpButton() const { return up_; }
    DownButton* GetDownButton() const { return down_; }

  private:
    void ApplyOnState();

    DiagnosticText* view_ = nullptr;
    DiagnosticGroup* group_ = nullptr;
    PictureToggleButton* toggle_ = nullptr;
    UpButton* up_ = nullptr;
    DownButton* down_ = nullptr;
    std::vector<DiagnosticLink*> rows_;
};

class DiagnosticText : public Control {
  public:
    DiagnosticText(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~DiagnosticText() override;

    // Headings of the normalised entries (changed in place) after reading the settings file,
    // falling back to DefaultAoI.xml.
    void Rebuild(std::vector<ReportEntry>& entries, std::string settingsPath);
    void ClearHeadings();
    void BuildHeadings(const std::vector<ReportEntry>& entries);
    // The report text to the clipboard, unless empty.
    void CopyReportText();
    std::string ReportTextOfHeadings() const;
    std::vector<ReportGroup> ReportGroups() const;
    void AllOn();
    void AllOff();
    // After a heading or row changed: arrange, copy, save CustomAoI.xml.
    void OnChanged();

    void MoveHeadingToTop(DiagnosticHeading* heading);
    void MoveHeadingUp(DiagnosticHeading* heading);
    void MoveHeadingDown(DiagnosticHeading* heading);
    void MoveHeadingToBottom(DiagnosticHeading* heading);

    // Itself whenever the point is inside.
    Control* FindControlAt(const MouseEventArgs& event) override;
    // DrawContent alone, while visible.
    void Draw() override;
    bool Contains(const MouseEventArgs& event) override;
    bool ChildContains(const MouseEventArgs& event) override;
    // A heading's notification.
    void EventOccured(Control* sender) override;
    // Content size from the headings.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;
    virtual int32_t HorizontalOffset();
    virtual int32_t VerticalOffset();

    void SetScrollbars(Slider* vertical, Slider* horizontal);
    Slider* GetVerticalScrollbar() const { return vertical_; }
    Slider* GetHorizontalScrollbar() const { return horizontal_; }
    const std::vector<DiagnosticHeading*>& GetHeadings() const { return headings_; }
    std::vector<ReportEntry>& GetEntries() { return entries_; }
    DiagnosticTab* GetCurrentTab() const { return currentTab_; }
    void SetCurrentTab(DiagnosticTab* tab) { currentTab_ = tab; }
    int32_t GetContentWidth() const { return contentWidth_; }
    int32_t GetContentHeight() const { return contentHeight_; }
    // The position rows' texts start at (taken from the first row drawn) and headings' titles.
    int32_t GetRowTextLeft() const { return rowTextLeft_; }
    int32_t GetTitleLeft() const { return titleLeft_; }

    // "DiagnosticTextHeaderContextMenu", made once per process and kept for the run.
    static Menu* HeaderContextMenu();

  private:
    friend class DiagnosticHeading;
    friend class DiagnosticLink;
    // Shifts a copy into the headings' coordinates and routes it; the event takes its flag.
    void Forward(MouseEventArgs& event, void (Control::*handler)(MouseEventArgs&));
    // Position of the heading in the list, or -1.
    int32_t IndexOf(DiagnosticHeading* heading) const;

    std::vector<ReportEntry> entries_;
    std::vector<DiagnosticHeading*> headings_;
    int32_t contentWidth_ = 0;
    int32_t contentHeight_ = 0;
    Slider* vertical_ = nullptr;
    Slider* horizontal_ = nullptr;
    DiagnosticTab* currentTab_ = nullptr;
    int32_t rowTextLeft_ = -1;
    int32_t titleLeft_ = -1;
};
