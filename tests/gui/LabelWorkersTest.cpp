// A worker sets a label's text while the main thread arranges and draws it and reads it
// aloud; meant for the ThreadSanitizer build (headless, fixed-advance font, GL calls without
// a context do nothing).
#include <atomic>
#include <set>
#include <thread>

#include "StandardControls.h"
#include "gui/Label.h"
#include "gui/Menu.h"

namespace {

TEST(LabelWorkers, ReadThisSpeaksWholeTextsWhileAWorkerSetsThem) {
    ResetGuiState();
    TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
    auto speech = std::make_shared<RecordingSpeech>();
    InstallSpeechBackend(speech);
    // One line, and three lines (a taller label) in a label 100 wide.
    const std::string shortText = "A short caption";
    const std::string longText = std::string(60, 'a') + " " + std::string(60, 'b') + " " + std::string(60, 'c');
    int readings = 0;
    {
        TestRoot root(1280, 1024);
        Control form(&root, "Form", 0, 0, 600, 600);
        Label label(&form, "Caption", 10, 10, 100, shortText, LabelAlignLeft);
        root.AddChild(&form);
        form.AddChild(&label);
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < 10000; ++i)
                label.SetText(i % 2 == 0 ? longText : shortText);
            done = true;
        });
        for (int i = 0; !done || i < 50; ++i) {
            label.Arrange(10, 10);
            root.Update();
            root.Draw();
            if (i % 5 == 0) {
                root.RightClick(20, 15);
                Menu* menu = LabelContextMenu();
                ASSERT_EQ(ModalCaptureControl.load(), menu);
                root.Move(menu->GetLeft() + 5, menu->GetTop() + 5);
                root.Click(menu->GetLeft() + 5, menu->GetTop() + 5);
                ++readings;
            }
        }
        worker.join();
    }
    const std::vector<std::string> spoken = speech->Spoken();
    EXPECT_EQ(static_cast<int>(spoken.size()), readings);
    for (const std::string& text : spoken)
        EXPECT_TRUE(text == shortText || text == longText) << text;
    InstallSpeechBackend(nullptr);
    TextFont.reset();
    ResetGuiState();
}

// An arrangement re-measures the text it finds; run on another thread, it must never put back
// a text that a SetText replaced meanwhile.
TEST(LabelWorkers, AnArrangementOnAnotherThreadNeverRestoresAReplacedText) {
    ResetGuiState();
    TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
    {
        TestRoot root(1280, 1024);
        Control form(&root, "Form", 0, 0, 600, 600);
        Label label(&form, "Caption", 10, 10, 400, "start", LabelAlignLeft);
        root.AddChild(&form);
        form.AddChild(&label);
        std::atomic<bool> done{false};
        std::atomic<int> arrangements{0};
        std::thread arranger([&] {
            while (!done) {
                label.Arrange(0, 0);
                ++arrangements;
            }
        });
        while (arrangements == 0)
            std::this_thread::yield();
        int lost = 0;
        for (int i = 0; i < 100000; ++i) {
            const std::string text = "Patient " + std::to_string(i);
            label.SetText(text);
            if (label.GetText() != text)
                ++lost;
        }
        done = true;
        arranger.join();
        EXPECT_EQ(lost, 0) << "texts an arrangement put back after they were replaced";
    }
    TextFont.reset();
    ResetGuiState();
}

} // namespace
