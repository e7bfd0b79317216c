// Text another program (xclip) puts on the display's clipboard, pasted with Ctrl+V through SDL's
// clipboard into boxes with the forms' filters, gives what typing the same characters gives. The
// display's clipboard is shared by every test on it, so this executable runs alone.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "GLTestWindow.h"
#include "StandardControls.h"
#include "foundation/Clipboard.h"
#include "gui/CharacterFilters.h"
#include "gui/TextBox.h"
#include "platform/MessagePump.h"
#include "platform/Process.h"
#include "platform/SdlClipboard.h"

namespace {

// Generous bound for another program's answer on a loaded machine.
constexpr auto PatienceLimit = std::chrono::seconds(60);

int IsNumberFilter(int code) {
    return IsNumberCharacter(code) ? 1 : 0;
}

void PumpWindowMessages() {
    WindowMessage message;
    while (PeekWindowMessage(message)) {
    }
}

class PasteThroughClipboardTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(200, 100);
        InstallSdlClipboard();
        ResetGuiState(200, 100);
        TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
    }
    void TearDown() override {
        Control::SetFocus(nullptr);
        TextFont.reset();
        ResetGuiState();
        InstallClipboardBackend(nullptr);
        ClearWindowMessages();
        GLWindowTest::TearDown();
    }

    // Starts xclip holding the file's UTF-8 text and waits until this program's clipboard
    // reads it (Latin-1). Now and then the X server keeps the earlier owner when both claims
    // carry the same time: a fresh xclip claims the selection again.
    bool Offer(ChildProcess& xclip, const std::string& path, const std::string& latin1) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            xclip.Kill();
            if (!xclip.Start({"xclip", "-i", "-quiet", "-selection", "clipboard", path}, false))
                return false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < deadline) {
                PumpWindowMessages();
                if (PasteTextFromClipboard() == latin1)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return false;
    }
};

TEST_F(PasteThroughClipboardTest, EachFormFilterKeepsWhatTypingKeeps) {
    const struct {
        const char* name;
        TextBox::CharacterFilter filter;
        std::string utf8;     // as xclip offers it
        std::string latin1;   // as the clipboard gives it to the system
        std::string expected; // what typing the characters leaves
    } cases[] = {
        {"file-name characters", IsFileNameCharacter, "Scan 1/2: <left>?*|\"\xC3\xA9\tend",
         "Scan 1/2: <left>?*|\"\xE9\tend",
         "Scan 12 left\xE9"
         "end"},
        {"ASCII letters and digits", IsAsciiLetterOrDigit, "ID-42 \xC3\xA9_x/7", "ID-42 \xE9_x/7", "ID42x7"},
        {"numbers", IsNumberFilter, "nan -5 3.25e2", "nan -5 3.25e2", "53.252"},
    };
    testing_support::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path() + "/offered.txt";
        testing_support::WriteFileBytes(path, c.utf8);
        ChildProcess xclip;
        ASSERT_TRUE(Offer(xclip, path, c.latin1)) << "xclip's text never reached the clipboard";

        Control parent(nullptr, "Form", 0, 0, 400, 300);
        TextBox typed(&parent, "Typed", 0, 0, 200, false, false, 0);
        TextBox pasted(&parent, "Pasted", 20, 0, 200, false, false, 0);
        parent.AddChild(&typed);
        parent.AddChild(&pasted);
        typed.SetCharacterFilter(c.filter);
        pasted.SetCharacterFilter(c.filter);
        Control::SetFocus(&typed);
        for (const unsigned char code : c.latin1)
            DeliverKey(code);
        ASSERT_EQ(typed.GetText(), c.expected);

        // Ctrl+V as the window procedure delivers it. SDL gives up on an answer that comes
        // later than its own wait and pastes nothing: the paste is offered again until the box
        // holds text (every case keeps some) or only a hang remains.
        Control::SetFocus(&pasted);
        const auto deadline = std::chrono::steady_clock::now() + PatienceLimit;
        while (pasted.GetText().empty() && std::chrono::steady_clock::now() < deadline) {
            PumpWindowMessages();
            EXPECT_TRUE(DeliverKey(22));
        }
        EXPECT_EQ(pasted.GetText(), typed.GetText());
        Control::SetFocus(nullptr);
        xclip.Kill();
    }
}

} // namespace
