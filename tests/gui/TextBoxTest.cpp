// TextBox and PasswordBox without GL: the key table, the history, the clipboard operations,
// the mouse and saved state, on the fixed-advance font (every printable byte one unit wide).
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <tinyxml.h>
#include <vector>

#include "StandardControls.h"
#include "foundation/Clipboard.h"
#include "gui/CharacterFilters.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "platform/Cursors.h"

namespace {

// The line height the expected offsets are worked out with; the characters are one unit wide, so x
// distances count characters.
constexpr int32_t LineHeight = 16;

// Holds the clipboard in memory so that tests neither read nor change the desktop's. An empty
// optional means nothing has been put there, which differs from an empty text. Text is returned
// exactly as stored, so line-ending changes seen in a test come from the code around it.
class MemoryClipboard : public ClipboardBackend {
  public:
    void SetText(const std::string& text) override { held = text; }
    std::optional<std::string> GetRawText() override { return held; }
    std::optional<std::string> held;
};

// One key press as the box receives it: a code, and the modifiers that are down while it is
// delivered.
struct Key {
    int32_t code;
    bool shift = false;
    bool ctrl = false;
};

// Goes through unsigned char so that a Latin-1 byte such as 0xE9 becomes code 233 and not a
// negative number.
std::vector<Key> Chars(const std::string& text) {
    std::vector<Key> keys;
    for (unsigned char c : text)
        keys.push_back(Key{c});
    return keys;
}

// Takes the first list by value and appends to that copy, so a table entry can join typed text and
// special keys in one expression.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Ctrl with a letter arrives as a control code, 1 for A up to 26 for Z. Keys without a character
// carry their virtual-key code plus 256, which keeps them apart from characters: End is 35 and
// would otherwise equal '#', and Delete is 46, the code of a full stop.
const Key CtrlA{1, false, true}, CtrlC{3, false, true}, Backspace{8}, Tab{9}, ShiftTab{9, true}, Enter{13},
    CtrlV{22, false, true}, CtrlX{24, false, true}, CtrlY{25, false, true}, CtrlZ{26, false, true}, Escape{27},
    EndKey{35 + 256}, CtrlEnd{35 + 256, false, true}, HomeKey{36 + 256}, CtrlHome{36 + 256, false, true},
    LeftKey{37 + 256}, CtrlLeft{37 + 256, false, true}, UpKey{38 + 256}, RightKey{39 + 256},
    CtrlRight{39 + 256, false, true}, DownKey{40 + 256}, ShiftRight{39 + 256, true}, DeleteKey{46 + 256};

// Refuses the codes of Backspace and the arrows too. The box must therefore handle editing keys
// without asking its filter, which one row of the key table checks.
int IsDigit(int code) {
    return code >= '0' && code <= '9';
}

class TextBoxTest : public StandardControlTest {
  protected:
    void SetUp() override {
        StandardControlTest::SetUp();
        // The fixture keeps a pointer to the same object, so a test can fill the clipboard or read
        // what the box put there.
        InstallClipboardBackend(clipboard);
    }
    void TearDown() override {
        // Backend and key state are global. They are put back even when a test ends early with
        // Shift held, as a failed assertion could leave it.
        InstallClipboardBackend(nullptr);
        SetKeyDown(VK_SHIFT, false);
        SetKeyDown(VK_CONTROL, false);
        RefreshKeyState();
        StandardControlTest::TearDown();
    }

    // Delivers one key to the focused control, so the focus must be set first. The modifiers are
    // read from the key state and not from the code, which is why they are set and refreshed
    // before delivery and released afterwards. Returns whether the key was handled.
    static bool Press(const Key& key) {
        SetKeyDown(VK_SHIFT, key.shift);
        SetKeyDown(VK_CONTROL, key.ctrl);
        RefreshKeyState();
        const bool handled = DeliverKey(key.code);
        SetKeyDown(VK_SHIFT, false);
        SetKeyDown(VK_CONTROL, false);
        RefreshKeyState();
        return handled;
    }

    std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
};

// One row of the key table: how the box is set up, the keys pressed, and the state expected after
// the last of them.
struct KeyCase {
    const char* name;
    bool multiLine;
    bool wrap;
    int32_t caseMode;
    std::optional<std::string> initial; // set with SetText first
    // If empty, caret and anchor stay where SetText, or a new box, left them.
    std::optional<std::pair<int32_t, int32_t>> caretAndAnchor;
    std::vector<Key> keys;
    std::string text;
    int32_t caret;
    int32_t anchor;
    // The result of the last key alone; earlier results are overwritten. A row without keys
    // expects true, the starting value.
    bool lastReturn;
    // Reports the parent received over the whole row. Typing, Backspace, Delete and a one-line
    // Enter report, even when the text stays the same; Tab, undo, redo and caret moves do not.
    size_t notifications;
    TextBox::CharacterFilter filter = IsLatin1Printable;
};

TEST_F(TextBoxTest, KeyTable) {
    using P = std::pair<int32_t, int32_t>;
    // Some results are easy to misread. Undo changes the text but not the caret, so two undos of
    // "abc" give "a" with the caret still at 3. SetText puts the caret before the last character:
    // 2 for "abc". Enter copies the leading tabs of its line: "\t\tx" split at 0 becomes a line
    // feed, two new tabs and the old text, with the caret at 3. With wrapping on, Home and End go
    // to the ends of the whole text.
    const std::vector<KeyCase> cases = {
        {"two undos", false, false, 0, {}, {}, Chars("abc") + std::vector<Key>{CtrlZ, CtrlZ}, "a", 3, 3, true, 3},
        {"redo", false, false, 0, {}, {}, Chars("abc") + std::vector<Key>{CtrlZ, CtrlZ, CtrlY}, "ab", 3, 3, true, 3},
        {"typing after undo",
         false,
         false,
         0,
         {},
         {},
         Chars("abc") + std::vector<Key>{CtrlZ, CtrlZ, CtrlY, Key{'x'}},
         "abx",
         3,
         3,
         true,
         4},
        {"filter rejects a letter", false, false, 0, {}, {}, Chars("12a"), "12", 2, 2, false, 2, IsDigit},
        {"filter keeps editing keys",
         false,
         false,
         0,
         {},
         {},
         Chars("12") + std::vector<Key>{Backspace, LeftKey},
         "1",
         0,
         0,
         true,
         3,
         IsDigit},
        {"select all and delete", false, false, 0, std::string("abc"), {}, {CtrlA, DeleteKey}, "", 0, 0, true, 1},
        {"one-line enter notifies only", false, false, 0, std::string("ab"), P{2, 2}, {Enter}, "ab", 2, 2, true, 1},
        {"one-line tab inserts nothing", false, false, 0, std::string("ab"), P{1, 1}, {Tab}, "ab", 1, 1, true, 0},
        {"set text leaves caret before the end", false, false, 0, std::string("abc"), {}, {}, "abc", 2, 2, true, 0},
        {"set empty text then type", false, false, 0, std::string(""), {}, Chars("x"), "x", 1, 1, true, 1},
        {"end stops before the line feed",
         true,
         false,
         0,
         std::string("ab\ncd"),
         P{0, 0},
         {EndKey},
         "ab\ncd",
         2,
         2,
         true,
         0},
        {"end on the last line", true, false, 0, std::string("ab\ncd"), P{4, 4}, {EndKey}, "ab\ncd", 5, 5, true, 0},
        {"ctrl end", true, false, 0, std::string("ab\ncd"), P{0, 0}, {CtrlEnd}, "ab\ncd", 5, 5, true, 0},
        {"home on a line", true, false, 0, std::string("ab\ncd"), P{4, 4}, {HomeKey}, "ab\ncd", 3, 3, true, 0},
        {"ctrl home", true, false, 0, std::string("ab\ncd"), P{4, 4}, {CtrlHome}, "ab\ncd", 0, 0, true, 0},
        {"home with wrap", true, true, 0, std::string("ab\ncd"), P{4, 4}, {HomeKey}, "ab\ncd", 0, 0, true, 0},
        {"end with wrap", true, true, 0, std::string("ab\ncd"), P{1, 1}, {EndKey}, "ab\ncd", 5, 5, true, 0},
        {"one-line home and end",
         false,
         false,
         0,
         std::string("abc"),
         P{1, 1},
         {HomeKey, EndKey},
         "abc",
         3,
         3,
         true,
         0},
        {"shift tab keeps three lines selected",
         true,
         false,
         0,
         std::string("\ta\n\tb\n\tc"),
         {},
         {CtrlA, ShiftTab},
         "a\nb\nc",
         5,
         0,
         true,
         0},
        {"tab indents three lines",
         true,
         false,
         0,
         std::string("a\nb\nc"),
         {},
         {CtrlA, Tab},
         "\ta\n\tb\n\tc",
         8,
         1,
         true,
         0},
        {"multi-line tab", true, false, 0, std::string("ab"), P{1, 1}, {Tab}, "a\tb", 2, 2, true, 0},
        {"enter keeps two leading tabs",
         true,
         false,
         0,
         std::string("\t\tx"),
         P{0, 0},
         {Enter},
         "\n\t\t\t\tx",
         3,
         3,
         true,
         1},
        {"upper case typing", false, false, 2, {}, {}, Chars("a"), "A", 1, 1, true, 1},
        {"upper case set text", false, false, 2, std::string("Ab"), {}, {}, "AB", 1, 1, true, 0},
        {"lower case typing", false, false, 1, {}, {}, Chars("AB"), "ab", 2, 2, true, 2},
        {"ctrl left word jump", false, false, 0, std::string("ab cd"), P{5, 5}, {CtrlLeft}, "ab cd", 2, 2, true, 0},
        {"ctrl left without a break", false, false, 0, std::string("abcd"), P{3, 3}, {CtrlLeft}, "abcd", 0, 0, true, 0},
        {"ctrl right word jumps",
         false,
         false,
         0,
         std::string("ab cd"),
         P{0, 0},
         {CtrlRight, CtrlRight},
         "ab cd",
         5,
         5,
         true,
         0},
        {"shift extends", false, false, 0, std::string("abc"), P{0, 0}, {ShiftRight, ShiftRight}, "abc", 2, 0, true, 0},
        {"typing replaces the selection", false, false, 0, std::string("abc"), P{0, 2}, Chars("x"), "xc", 1, 1, true,
         1},
        {"down keeps the pixel column",
         true,
         false,
         0,
         std::string("abcd\nab\nabcd"),
         P{3, 3},
         {DownKey},
         "abcd\nab\nabcd",
         7,
         7,
         true,
         0},
        // The unit-advance font puts a point on a character boundary after that character.
        {"up keeps the pixel column",
         true,
         false,
         0,
         std::string("abcd\nabcd\nabcd"),
         P{13, 13},
         {UpKey},
         "abcd\nabcd\nabcd",
         9,
         9,
         true,
         0},
        {"up on the first line", true, false, 0, std::string("ab\ncd"), P{1, 1}, {UpKey}, "ab\ncd", 1, 1, true, 0},
        {"latin-1 letter accepted", false, false, 0, {}, {}, Chars("\xE9"), "\xE9", 1, 1, true, 1},
        {"delete character rejected", false, false, 0, std::string("a"), P{1, 1}, {Key{127}}, "a", 1, 1, false, 0},
        {"escape consumed", false, false, 0, std::string("a"), P{1, 1}, {Escape}, "a", 1, 1, true, 0},
        {"unknown key code", false, false, 0, std::string("a"), P{1, 1}, {Key{112 + 256}}, "a", 1, 1, false, 0},
        {"no filter takes control codes", false, false, 0, {}, {}, {Key{2}}, "\x02", 1, 1, true, 1, nullptr},
        {"backspace at the start", false, false, 0, std::string("ab"), P{0, 0}, {Backspace}, "ab", 0, 0, true, 1},
        {"delete at the end", false, false, 0, std::string("ab"), P{2, 2}, {DeleteKey}, "ab", 2, 2, true, 1},
        {"left on an empty text", false, false, 0, std::string(""), {}, {LeftKey}, "", 0, -1, true, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        // A fresh parent and box for each row, so reports and undo history do not carry over from
        // the row before.
        ReportingParent parent(nullptr, "P", 0, 0, 400, 300, &events);
        TextBox box(&parent, "Box", 0, 0, 200, c.multiLine, c.wrap, c.caseMode);
        parent.AddChild(&box);
        box.SetCharacterFilter(c.filter);
        // An absent text skips SetText altogether, which is a different start from setting an
        // empty one.
        if (c.initial)
            box.SetText(*c.initial);
        if (c.caretAndAnchor)
            box.SetCaretAndAnchor(c.caretAndAnchor->first, c.caretAndAnchor->second);
        Control::SetFocus(&box);
        bool last = true;
        for (const Key& key : c.keys)
            last = Press(key);
        EXPECT_EQ(box.GetText(), c.text);
        EXPECT_EQ(box.GetCaret(), c.caret);
        EXPECT_EQ(box.GetAnchor(), c.anchor);
        EXPECT_EQ(last, c.lastReturn);
        EXPECT_EQ(parent.senders.size(), c.notifications);
        // The focus is a global pointer and the box is local to this pass, so it is cleared before
        // the box is destroyed.
        Control::SetFocus(nullptr);
    }
}

TEST_F(TextBoxTest, TypingAfterUndoDropsTheUndoneTexts) {
    TextBox box(nullptr, "Box", 0, 0, 200, false, false, 0);
    Control::SetFocus(&box);
    // The history runs "a", "ab", "abc". Two undos and a redo stand on "ab"; typing x there drops
    // "abc" and appends "abx".
    for (const Key& key : Chars("abc") + std::vector<Key>{CtrlZ, CtrlZ, CtrlY, Key{'x'}})
        Press(key);
    EXPECT_EQ(box.GetHistory(), (std::vector<std::string>{"a", "ab", "abx"}));
    // The index points at the text now shown, the last of the three entries.
    EXPECT_EQ(box.GetHistoryIndex(), 2u);
}

TEST_F(TextBoxTest, ClipboardKeys) {
    struct Case {
        const char* name;
        std::pair<int32_t, int32_t> caretAndAnchor;
        Key key;
        std::string text;
        std::optional<std::string> clipboard;
    };
    // Line feeds are copied as "\r\n". Without a selection, copy takes the whole text, and cut
    // does the same but then removes just the character after the caret: at 1 in "a\nbc" that is
    // the line feed, leaving "abc". Caret 2 with anchor 3 selects the "b".
    const std::vector<Case> cases = {
        {"copy without a selection copies all", {1, 1}, CtrlC, "a\nbc", std::string("a\r\nbc")},
        {"copy of a selection", {0, 1}, CtrlC, "a\nbc", std::string("a")},
        {"cut without a selection copies all and deletes forward", {1, 1}, CtrlX, "abc", std::string("a\r\nbc")},
        {"cut of a selection", {2, 3}, CtrlX, "a\nc", std::string("b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a copy that did nothing cannot pass on the text left by
        // the case before.
        clipboard->held.reset();
        TextBox box(nullptr, "Box", 0, 0, 200, true, false, 0);
        box.SetText("a\nbc");
        box.SetCaretAndAnchor(c.caretAndAnchor.first, c.caretAndAnchor.second);
        Control::SetFocus(&box);
        EXPECT_TRUE(Press(c.key));
        EXPECT_EQ(box.GetText(), c.text);
        EXPECT_EQ(clipboard->held, c.clipboard);
        Control::SetFocus(nullptr);
    }
}

// Pasting used to keep line feeds in a one-line box (shown as spaces); it now inserts what typing
// the characters would, and Enter inserts nothing on one line.
TEST_F(TextBoxTest, PasteDropsLineFeedsOnOneLineAsTypingDoesAndKeepsThemOnSeveralLines) {
    for (const bool multiLine : {false, true}) {
        SCOPED_TRACE(multiLine ? "several lines" : "one line");
        TextBox box(nullptr, "Box", 0, 0, 200, multiLine, false, 0);
        box.SetText("xy");
        box.SetCaretAndAnchor(1, 1);
        // A Windows line end and the code of Ctrl+V. The carriage return and the control code are
        // dropped in both kinds of box; the line feed stays where several lines are allowed.
        clipboard->held = "a\r\nb\x16";
        Control::SetFocus(&box);
        EXPECT_TRUE(Press(CtrlV));
        const std::string expected = multiLine ? "xa\nby" : "xaby";
        EXPECT_EQ(box.GetText(), expected);
        if (!multiLine) {
            EXPECT_EQ(box.GetLines(), std::vector<std::string>{"xaby"});
        }
        // The caret stays before the pasted text.
        EXPECT_EQ(box.GetCaret(), 1);
        // The whole paste is one history entry, so a single undo takes it back.
        EXPECT_EQ(box.GetHistory().back(), expected);
        Control::SetFocus(nullptr);
    }
}

// Adapts IsNumberCharacter to the int result that a CharacterFilter returns.
int IsNumberFilter(int code) {
    return IsNumberCharacter(code) ? 1 : 0;
}

// Pasted text passes the box's filter as typed text does: refused characters are dropped, the
// editing keys' codes insert nothing, and the case is folded. Typing the same characters one by
// one into a twin box gives the same text.
TEST_F(TextBoxTest, PasteInsertsWhatTypingTheSameCharactersGives) {
    // In the numbers row the letters, spaces and minus sign of "nan -5 3.25e2" are refused one by
    // one, and what is left joins up to "53.252"; the result is not checked as a number. Some
    // literals are split after a hex escape because a following letter such as b or e would be
    // read as another hex digit.
    const struct {
        const char* name;
        TextBox::CharacterFilter filter;
        bool multiLine;
        int32_t caseMode;
        std::string pasted;
        std::string expected;
    } cases[] = {
        {"file-name characters", IsFileNameCharacter, false, 0, "Scan 1/2: <left>?*|\"\xE9\tend\n",
         "Scan 12 left\xE9"
         "end"},
        {"ASCII letters and digits", IsAsciiLetterOrDigit, false, 0, "ID-42 \xE9_x/7", "ID42x7"},
        {"numbers", IsNumberFilter, false, 0, "nan -5 3.25e2", "53.252"},
        {"latin-1 on several lines", IsLatin1Printable, true, 0, "one\n\ttwo \xE9\x7F", "one\n\ttwo \xE9"},
        {"no filter keeps other control codes", nullptr, false, 0,
         "a\x02\x7F"
         "b",
         "a\x02\x7F"
         "b"},
        {"upper case", IsAsciiLetterOrDigit, false, 2, "ab-c\xE9", "ABC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        ReportingParent parent(nullptr, "P", 0, 0, 400, 300, &events);
        // Two boxes with the same settings: one gets the characters as key presses, the other as a
        // paste. Comparing them ties the paste to typing, and the expected text guards against
        // both being wrong in the same way.
        TextBox typed(&parent, "Typed", 0, 0, 200, c.multiLine, false, c.caseMode);
        TextBox pasted(&parent, "Pasted", 0, 0, 200, c.multiLine, false, c.caseMode);
        parent.AddChild(&typed);
        parent.AddChild(&pasted);
        typed.SetCharacterFilter(c.filter);
        pasted.SetCharacterFilter(c.filter);
        Control::SetFocus(&typed);
        // Read as unsigned char, so bytes above 127 reach the filter as positive codes.
        for (const unsigned char code : c.pasted)
            Press(Key{code});
        clipboard->held = c.pasted;
        Control::SetFocus(&pasted);
        // Counted after the typing, which does report to the parent, so that the comparison below
        // covers the paste alone.
        const size_t before = parent.senders.size();
        EXPECT_TRUE(Press(CtrlV));
        EXPECT_EQ(pasted.GetText(), typed.GetText());
        EXPECT_EQ(pasted.GetText(), c.expected);
        // A paste tells the parent nothing; what reads the box later reads only the kept text.
        EXPECT_EQ(parent.senders.size(), before);
        EXPECT_EQ(pasted.GetHistory().back(), c.expected);
        Control::SetFocus(nullptr);
    }
}

// Typed, the editing keys' codes act (select, delete, undo); pasted, they insert nothing, even
// without a filter.
TEST_F(TextBoxTest, PastedEditingKeyCodesInsertNothing) {
    for (const bool multiLine : {false, true}) {
        TextBox box(nullptr, "Box", 0, 0, 200, multiLine, false, 0);
        // Without a filter any character is allowed, so the codes below must be dropped by the
        // paste itself.
        box.SetCharacterFilter(nullptr);
        // The codes of Ctrl+A, C, V, X, Y and Z, of Backspace and of Escape, between two plain
        // letters. The literal is split so that the b is not read as part of the last hex escape.
        clipboard->held = "a\x01\x03\x08\x16\x18\x19\x1A\x1B"
                          "b";
        Control::SetFocus(&box);
        EXPECT_TRUE(Press(CtrlV));
        EXPECT_EQ(box.GetText(), "ab") << multiLine;
        Control::SetFocus(nullptr);
    }
}

TEST_F(TextBoxTest, LineAndColumnAtAWrapSpaceAndAnEmptyLine) {
    // Width 12 minus paddings 8 leaves 4 units: "abc " breaks after its space.
    TextBox wrapped(nullptr, "Box", 0, 0, 12, true, true, 0);
    wrapped.SetText("abc def");
    ASSERT_EQ(wrapped.GetLines(), (std::vector<std::string>{"abc ", "def"}));
    // Position 4 is both the end of "abc " and the start of "def"; at a wrap it counts as the
    // start of the next line. Position 3, before the space, is still on the first.
    EXPECT_EQ(wrapped.LineAndColumnOf(4), std::make_pair(1, 0));
    EXPECT_EQ(wrapped.LineAndColumnOf(3), std::make_pair(0, 3));
    // The end of the text is a valid caret position: one past the last character of the last line.
    EXPECT_EQ(wrapped.LineAndColumnOf(7), std::make_pair(1, 3));

    TextBox lines(nullptr, "Box", 0, 0, 200, true, false, 0);
    lines.SetText("a\n\nb");
    // Without wrapping, every line ends in a line feed, and the last one gets one that the text
    // does not have. The wrapped lines above carry none.
    ASSERT_EQ(lines.GetLines(), (std::vector<std::string>{"a\n", "\n", "b\n"}));
    // Position 2 is the empty line between the two feeds and position 3 is the "b" after it.
    EXPECT_EQ(lines.LineAndColumnOf(2), std::make_pair(1, 0));
    EXPECT_EQ(lines.LineAndColumnOf(3), std::make_pair(2, 0));
    // The line feed adds nothing to a line's width, so "a\n" is one unit wide.
    EXPECT_EQ(lines.GetWidestLine(), 1);
}

TEST_F(TextBoxTest, HistoryKeepsTheNewestHundredTexts) {
    TextBox box(nullptr, "Box", 0, 0, 2000, false, false, 0);
    Control::SetFocus(&box);
    std::string typed;
    // Each key adds one entry, 150 in all. The oldest 50 are dropped, which leaves the texts of 51
    // to 150 characters.
    for (int i = 0; i < 150; ++i) {
        typed.push_back(static_cast<char>('a' + i % 26));
        Press(Key{typed.back()});
    }
    EXPECT_EQ(box.GetHistory().size(), TextBox::MaxHistoryEntries);
    // From the newest of 100 entries, 99 steps back reach the oldest one kept, the text of 51
    // characters.
    for (int i = 0; i < 99; ++i)
        Press(CtrlZ);
    EXPECT_EQ(box.GetText(), typed.substr(0, 51));
    // One more undo at the oldest entry changes nothing and does not move the index past it, so
    // the redo that follows goes straight to 52 characters.
    Press(CtrlZ);
    EXPECT_EQ(box.GetText(), typed.substr(0, 51));
    Press(CtrlY);
    EXPECT_EQ(box.GetText(), typed.substr(0, 52));
}

TEST_F(TextBoxTest, HistoryKeepsAtMostSixteenMebibytes) {
    TextBox box(nullptr, "Box", 0, 0, 200, false, false, 0);
    // Twenty texts of a little over 1 MiB would need more than 20 MiB, so it is the limit on bytes
    // and not the one on entries that drops the oldest.
    box.SetText(std::string(1024 * 1024, 'a'));
    box.SetCaretAndAnchor(0, 0);
    for (int i = 0; i < 20; ++i)
        box.InsertText("b");
    size_t bytes = 0;
    const std::vector<std::string> history = box.GetHistory();
    for (const std::string& text : history)
        bytes += text.size();
    EXPECT_LE(bytes, TextBox::MaxHistoryBytes);
    // The newest text is kept whatever had to be dropped, and the index still points at it;
    // otherwise the next undo would start from the wrong entry.
    EXPECT_EQ(history.back(), box.GetText());
    EXPECT_EQ(box.GetHistoryIndex(), history.size() - 1);
}

TEST_F(TextBoxTest, StateSavesTheTextAndRestoresAnythingSafely) {
    TextBox box(nullptr, "Box", 0, 0, 200, false, false, 0);
    // The markup characters must come back unchanged, which shows that they are escaped when saved
    // and read back.
    box.SetText("saved <&> text");
    TiXmlElement root("Root");
    // Saving without an element to write to fails and returns false instead of using the null
    // pointer.
    EXPECT_FALSE(box.SerializeState(true, 0, nullptr));
    ASSERT_TRUE(box.SerializeState(true, 0, &root));
    // It has the same name as the saved box, because the state is looked up under an element named
    // after the control.
    TextBox restored(nullptr, "Box", 0, 0, 200, false, false, 0);
    ASSERT_TRUE(restored.SerializeState(false, 0, &root));
    EXPECT_EQ(restored.GetText(), "saved <&> text");

    // An element without the text, an empty text, an element for another control, and a line feed
    // plus a stray byte for a one-line box. Loading accepts them all and returns true.
    for (const char* xml : {"<Root><Box/></Root>", "<Root><Box Text=\"\"/></Root>", "<Root><Other Text=\"x\"/></Root>",
                            "<Root><Box Text=\"a&#10;b\" Junk=\"\xFF\"/></Root>"}) {
        TiXmlDocument document;
        document.Parse(xml);
        ASSERT_TRUE(document.RootElement()) << xml;
        EXPECT_TRUE(restored.SerializeState(false, 0, document.RootElement()));
        // A shorter text may have replaced a longer one, so the caret must have been brought back
        // inside it.
        EXPECT_LE(restored.GetCaret(), static_cast<int32_t>(restored.GetText().size()));
    }
}

TEST_F(TextBoxTest, CaretAndAnchorFarOutsideTheTextAreTolerated) {
    const std::vector<Key> keys = {CtrlA,   Backspace, DeleteKey, LeftKey,  RightKey,  UpKey,   DownKey,
                                   HomeKey, EndKey,    Tab,       ShiftTab, Enter,     CtrlZ,   CtrlY,
                                   CtrlC,   CtrlX,     CtrlV,     CtrlLeft, CtrlRight, Key{'x'}};
    // The length of 7 is given because the text starts with a null byte, at which a plain literal
    // would end.
    for (const std::string& pasted : {std::string("pasted\n"), std::string("\0\xFF\r\x16\x7F\n\t", 7)}) {
        clipboard->held = pasted;
        for (bool multiLine : {false, true}) {
            // Both far too large and negative, with caret and anchor on either side of each other.
            // The last pair is one short of the integer limits, so adding or subtracting a length
            // before clamping would overflow.
            for (const std::pair<int32_t, int32_t>& at : std::vector<std::pair<int32_t, int32_t>>{
                     {1000000, -50}, {-7, -7}, {-1, 1000}, {INT32_MAX - 1, INT32_MIN + 1}}) {
                // A new box for each key, since the first key handled may already bring the caret
                // back into the text and hide the case from the others. Nothing is compared: the
                // test passes if each call returns.
                for (const Key& key : keys) {
                    TextBox box(nullptr, "Box", 0, 0, 50, multiLine, multiLine, 0);
                    box.SetText("ab\n\tcd\nef");
                    box.SetCaretAndAnchor(at.first, at.second);
                    Control::SetFocus(&box);
                    Press(key);
                    Control::SetFocus(nullptr);
                    MouseEventArgs far;
                    far.x = 1e9;
                    far.y = -1e9;
                    // A point far off to the right and above must also map to some position
                    // without reading outside the lines.
                    box.HitTest(far);
                    box.GetSelectedText();
                }
            }
        }
    }
}

// Adds a root and a parent, so that clicks take the real path down to the box, and a vertical
// slider with a parent of its own. Reports from the slider and from the box can then be told
// apart.
class TextBoxMouseTest : public TextBoxTest {
  protected:
    void SetUp() override {
        TextBoxTest::SetUp();
        // Made after the font is in place.
        box = std::make_unique<TextBox>(nullptr, "Box", 10, 20, 100, true, false, 0);
        root.AddChild(&parent);
        parent.AddChild(box.get());
        sliderHolder = std::make_unique<Slider>(nullptr, "V", 0, 0, 10, 100, false);
        sliderOwner.AddChild(sliderHolder.get());
        // There is no horizontal slider, so the box scrolls up and down only.
        box->SetScrollSliders(&slider(), nullptr);
        // Two lines of 16 fit, which makes the box 32 high; the offsets in the tests below are
        // worked out from this.
        box->SetHeight(2 * LineHeight);
    }
    void TearDown() override {
        // The cursor is global and a move over the box changes it, so it is set back for the next
        // test.
        SetMouseCursor(0);
        TextBoxTest::TearDown();
    }

    TestRoot root{1280, 1024};
    // Declared before parent and sliderOwner, which hold its address: members are destroyed in
    // reverse order, so it outlives both.
    std::vector<std::string> events;
    // At top 100 and left 50. With the box at top 10 and left 20 inside it, the box starts at x
    // 70, y 110 in the root.
    ReportingParent parent{nullptr, "P", 100, 50, 400, 300, &events};
    std::unique_ptr<TextBox> box;
    ReportingParent sliderOwner{nullptr, "S", 0, 0, 10, 10, &events};
    // Made after the font is in place: the first slider makes the shared slider menu.
    std::unique_ptr<Slider> sliderHolder;
    Slider& slider() { return *sliderHolder; }
};

TEST_F(TextBoxMouseTest, ClickPlacesTheCaretWithTheScrollOffsets) {
    box->SetText("l0\nl1\nl2\nl3\nl4");
    slider().SetPosition(1.0f);
    // 5 lines of 16 in a box 32 high: the vertical offset is 48.
    EXPECT_EQ(box->VerticalOffset(), 48);
    // Box origin at (70, 110); 1 unit right of the left padding, 1 below the top padding.
    // (A point on a character boundary of the unit-advance font lies after that character.)
    root.Click(70 + 4 + 1, 110 + 2 + 1);
    EXPECT_EQ(box->GetCaret(), 3 * 3 + 2);
    EXPECT_EQ(box->GetAnchor(), 3 * 3 + 2);
    EXPECT_EQ(FocusedControl.load(), box.get());
    // Placing the caret reports the box to its parent once.
    EXPECT_EQ(parent.senders, std::vector<Control*>{box.get()});

    // With Shift held a click moves the caret and leaves the anchor, so the selection grows from
    // the earlier click.
    SetKeyDown(VK_SHIFT, true);
    RefreshKeyState();
    root.Click(70 + 4 + 2, 110 + 2 + LineHeight + 1);
    EXPECT_EQ(box->GetAnchor(), 11);
    EXPECT_EQ(box->GetCaret(), 4 * 3 + 2);
}

TEST_F(TextBoxMouseTest, DragSelectsFromWhereTheDragStarted) {
    box->SetText("abcdef");
    slider().SetPosition(0.0f);
    // The drag starts with its first event, where the button was pressed.
    root.Press(70 + 4 + 1, 110 + 3);
    // This first held move is at the place of the press and fixes the anchor at 2; without it the
    // drag would begin at the next point.
    root.MoveHeld(70 + 4 + 1, 110 + 3);
    // Four units into the text gives the caret 5, so "cde" is selected.
    root.MoveHeld(70 + 4 + 4, 110 + 3);
    root.Release(70 + 4 + 4, 110 + 3);
    EXPECT_EQ(box->GetAnchor(), 2);
    EXPECT_EQ(box->GetCaret(), 5);
}

TEST_F(TextBoxMouseTest, WheelMovesTheSliderByLinesOfTheContent) {
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "line\n";
    box->SetText(text);
    // 20 lines (the empty tail is no line) of 16 in a box 32 high: a range of 288.
    const double range = 20.0 * LineHeight - 2 * LineHeight;
    // A wheel value of -120 is one notch towards the user, which scrolls down and raises the
    // slider position.
    struct Case {
        double wheel;
        bool shift;
        float from;
        float to;
    };
    // A notch moves three lines, or five with Shift, as a share of the range: 48 / 288 is about
    // 0.167 and 80 / 288 about 0.278. From 0.05 upwards and from 0.99 downwards the step would
    // leave the range, so the position stops at 0 and 1.
    const std::vector<Case> cases = {
        {-120, false, 0.0f, static_cast<float>(3 * LineHeight / range)},
        {-120, true, 0.0f, static_cast<float>(5 * LineHeight / range)},
        {120, false, 0.5f, static_cast<float>(0.5 - 3 * LineHeight / range)},
        {120, false, 0.05f, 0.0f},
        {-120, true, 0.99f, 1.0f},
    };
    for (const Case& c : cases) {
        slider().SetPosition(c.from);
        // The list is emptied for each case because exactly one report is expected per notch.
        sliderOwner.senders.clear();
        SetKeyDown(VK_SHIFT, c.shift);
        RefreshKeyState();
        MouseEventArgs event;
        event.wheel = c.wheel;
        box->OnMouseWheel(event);
        EXPECT_TRUE(event.handled);
        EXPECT_NEAR(slider().GetPosition(), c.to, 1e-5);
        // The slider's own parent is told, so whatever listens to the slider learns of the move,
        // also when it was cut short at an end.
        EXPECT_EQ(sliderOwner.senders, std::vector<Control*>{&slider()});
    }
}

TEST_F(TextBoxMouseTest, WheelDoesNotMoveWhenTheContentFits) {
    box->SetText("one");
    // One line in a box ten lines high leaves no range to divide the step by. The slider keeps its
    // position and nobody is told, yet the event is still taken.
    box->SetHeight(10 * LineHeight);
    slider().SetPosition(0.25f);
    MouseEventArgs event;
    event.wheel = -120;
    box->OnMouseWheel(event);
    EXPECT_TRUE(event.handled);
    EXPECT_EQ(slider().GetPosition(), 0.25f);
    EXPECT_TRUE(sliderOwner.senders.empty());
}

TEST_F(TextBoxMouseTest, DisabledBoxGivesUpTheFocusAndMovingOverShowsTheIBeam) {
    root.Move(70 + 5, 110 + 5);
    // Index 1 is the I-beam, chosen when the pointer moves over the box.
    EXPECT_EQ(GetMouseCursorIndex(), 1);

    Control::SetFocus(box.get());
    // Update leaves the focus with an enabled box, so losing it below is due to the box being
    // disabled.
    box->Update();
    EXPECT_EQ(FocusedControl.load(), box.get());
    box->Disable();
    // The focus is given up here, when the box next updates; until then nothing in this test
    // relies on it being gone.
    box->Update();
    EXPECT_EQ(FocusedControl.load(), nullptr);
}

TEST_F(TextBoxTest, PasswordBoxKeepsItsTextOffTheClipboardHistoryAndState) {
    PasswordBox box(nullptr, "Password", 0, 0, 200);
    // A known text, so that any write to the clipboard would show.
    clipboard->held = "before";
    box.SetText("s3cret");
    box.SetCaretAndAnchor(0, 0);
    Control::SetFocus(&box);
    // The key counts as handled although nothing is copied.
    EXPECT_TRUE(Press(CtrlC));
    EXPECT_EQ(clipboard->held, "before");
    // Cut without a selection still deletes the character after the caret, here the "s", but puts
    // nothing on the clipboard.
    EXPECT_TRUE(Press(CtrlX));
    EXPECT_EQ(box.GetText(), "3cret");
    EXPECT_EQ(clipboard->held, "before");
    // Undo is taken and changes nothing, because this box records no earlier texts.
    EXPECT_TRUE(Press(CtrlZ));
    EXPECT_EQ(box.GetText(), "3cret");
    // Pasting into the box is allowed. It inserts at the caret, which stays at 0, so the next
    // typed character lands in front.
    EXPECT_TRUE(Press(CtrlV));
    EXPECT_EQ(box.GetText(), "before3cret");
    Press(Key{'!'});
    Press(CtrlZ);
    EXPECT_EQ(box.GetText(), "!before3cret");
    EXPECT_TRUE(box.GetHistory().empty());
    // One typed, six pasted and five remaining characters make twelve. The lines, which are what
    // gets drawn, hold asterisks in place of the text.
    EXPECT_EQ(box.GetLines(), std::vector<std::string>{std::string(12, '*')});

    box.SetText("s3cret");
    TiXmlDocument document;
    // Created with new because the document takes ownership in LinkEndChild and deletes it.
    auto* root = new TiXmlElement("Root");
    document.LinkEndChild(root);
    EXPECT_TRUE(box.SerializeState(true, 0, root));
    TiXmlPrinter printer;
    document.Accept(&printer);
    // The whole printed document is searched, so the text may not turn up under any attribute or
    // element.
    EXPECT_EQ(std::string(printer.CStr()).find("s3cret"), std::string::npos);
    EXPECT_FALSE(box.SerializeState(true, 0, nullptr));

    TiXmlDocument saved;
    // A state that does hold a text is accepted but not applied: the box keeps what it had.
    saved.Parse("<Root><Password Text=\"other\"/></Root>");
    EXPECT_TRUE(box.SerializeState(false, 0, saved.RootElement()));
    EXPECT_EQ(box.GetText(), "s3cret");
    EXPECT_TRUE(box.GetHistory().empty());
}

TEST_F(TextBoxTest, PasswordBoxMaskKeepsItsRightEndVisible) {
    PasswordBox box(nullptr, "Password", 0, 0, 20);
    box.SetText("12345678901");
    // 11 units of mask in 20 with paddings 4 + 4: the end would pass the right padding.
    EXPECT_EQ(box.MaskLeft(), 20 - 4 - 4 - 11);
    box.SetText("12");
    // Two units and both paddings need 10 of the 20, so the mask starts at the left padding.
    EXPECT_EQ(box.MaskLeft(), 4);
}

} // namespace

namespace {

TEST_F(TextBoxTest, WorkerSetsTheTextWhileTheMainThreadTypesSelectsAndReads) {
    // With several lines and wrapping on, every change rebuilds the lines, which gives the two
    // threads the most state to collide on.
    TextBox box(nullptr, "Box", 0, 0, 200, true, true, 0);
    Control::SetFocus(&box);
    std::atomic<bool> done{false};
    // The worker holds references to box and done, so it must be joined before either goes out of
    // scope.
    std::thread worker([&box, &done] {
        for (int i = 0; i < 10000; ++i)
            box.SetText("line " + std::to_string(i) + "\nnext");
        done = true;
    });
    int turns = 0;
    // Runs at least 50 turns even if the worker finishes first, so every mix of keys below comes
    // up.
    while (!done.load() || turns < 50) {
        Press(Key{'a' + turns % 26});
        // Even turns select everything and odd ones extend the selection by one. Every third turn
        // then presses Backspace, so on turns divisible by six the whole text is deleted while the
        // worker may be setting a new one.
        Press(turns % 2 ? ShiftRight : CtrlA);
        Press(turns % 3 ? LeftKey : Backspace);
        // The results are not used: the reads are there to run against the worker's writes.
        box.GetSelectedText();
        box.GetLines();
        box.GetCaret();
        ++turns;
    }
    // Joined before the last key, because a later SetText from the worker could replace the text
    // and remove the z.
    worker.join();
    // The last turn may have selected everything and deleted it; typing still lands in the box.
    Press(Key{'z'});
    EXPECT_NE(box.GetText().find('z'), std::string::npos) << box.GetText();
}

} // namespace
