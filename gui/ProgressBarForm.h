// The progress form a long job makes, opens and updates, often from its worker thread: a bar
// with a text below it, filled to a count against a total, or, with a total of 0, a block a
// quarter of the bar wide moving by 1 % at most every 10 ms (one step time shared by every
// bar, so bars shown together move together).
//
// Workers call SetText, Reset and Increment; the bar's Screen lock serialises them with its
// update and drawing. A text wider than the form widens the form, on the main thread: at once
// there, else at the bar's next update.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Form.h"

class ProgressBarControl : public Control {
  public:
    ProgressBarControl(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height);
    ~ProgressBarControl() override;

    // Stores the text; a text wider than the parent's width - 20 widens the parent to the text
    // width + 20 (at most what its arrangement allows), moved left when it would pass the GUI's
    // right edge. Any thread.
    void SetText(const std::string& text) override;
    // Count and position 0 and the new total (0: the moving block). Any thread.
    void Reset(int32_t total);
    // One step more. Any thread.
    void Increment();
    // Applies a widening a worker asked for; moves the block of an indeterminate bar.
    void OnUpdate() override;
    void DrawContent() override;

    int32_t GetPosition();
    int32_t GetTotal();
    bool IsIndeterminate();
    // The quads of the fill as x ranges over a bar of that width (phase or steps of total).
    static std::vector<std::pair<int32_t, int32_t>> FillSpans(bool indeterminate, int32_t position, int32_t total,
                                                              int32_t width);

  private:
    // The parent widened for a text of that width (main thread).
    void WidenParent(int32_t textWidth);

    int32_t count_ = 0;
    int32_t position_ = 0;
    int32_t total_ = 0;
    // The text width a worker's SetText left for the next update, or -1.
    int32_t pendingTextWidth_ = -1;
};

// The step time of the moving blocks starts again with the next update (tests with a clock of
// their own).
void ResetProgressStepTime();

class ProgressBarForm : public Form {
  public:
    // Without close box, 300 wide and 2 line heights + 50 high, titled "Loading, Please
    // Wait..."; the bar "Progress" fills the content area; not resizable. Hidden until opened.
    ProgressBarForm(Control* parent, const std::string& name, int32_t top, int32_t left);
    ~ProgressBarForm() override;

    void SetText(const std::string& text) override;
    // Resets the bar to the total, raises and shows the form. Any thread.
    void Open(int32_t total);
    // Keeps the form in front.
    void OnUpdate() override;

    ProgressBarControl* GetBar() const { return bar_; }

  private:
    // Owned through the content layout.
    ProgressBarControl* bar_ = nullptr;
};
