// The shared message form without GL: buttons by mask, answers, the size and place of the
// form, its log lines, clicks it takes, and messages from workers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tinyxml.h>
#include <vector>

#include "StandardControls.h"
#include "TestLog.h"
#include "foundation/Log.h"
#include "foundation/TaskQueue.h"
#include "gui/Form.h"
#include "gui/Label.h"
#include "gui/MessageBoxForm.h"
#include "gui/PictureButton.h"
#include "gui/PictureControl.h"

namespace {

// Exercises the one shared message form: which buttons it shows, how it answers, where it stands
// among other forms and what it logs. ShowMessageBox logs the message and shows it on the form
// registered with SetSharedMessageForm, at once on the main thread, or through the main task queue
// when a worker calls it. A button click hides the form and passes the button's number to the
// callback given with that message. The fixture registers its own form in SetUp and withdraws it
// before destroying it, so the shared pointer never outlives the form.
class MessageBoxFormTest : public StandardControlTest {
  protected:
    void SetUp() override {
        StandardControlTest::SetUp();
        // A small font keeps the buttons' row narrower than a quarter of the GUI.
        UseFont(4);
        form = std::make_unique<MessageBoxForm>(&root, "MessageBox", 0, 0, 300, 100);
        SetSharedMessageForm(form.get());
    }
    void TearDown() override {
        SetSharedMessageForm(nullptr);
        form.reset();
        MainTaskQueue().RunAll();
        StandardControlTest::TearDown();
    }

    // Returns the numbers of the visible buttons in ascending order, so a test can compare the
    // whole set at once.
    std::vector<int32_t> ShownButtons() const {
        std::vector<int32_t> shown;
        for (int32_t i = 0; i < 6; ++i) {
            if (!form->GetButton(i)->IsHidden())
                shown.push_back(i);
        }
        return shown;
    }

    TestRoot root{1280, 1024};
    std::unique_ptr<MessageBoxForm> form;
    std::vector<int32_t> answers;
};

TEST_F(MessageBoxFormTest, MaskChoosesTheButtonsAndAButtonHidesTheFormAndAnswers) {
    // A form that has not shown a message yet starts with the OK button alone.
    EXPECT_EQ(ShownButtons(), std::vector<int32_t>{MessageBoxOk});
    testing_support::TestLog log;
    // Bit n of the mask shows button n: 6 is binary 110, so buttons 1 and 2, Yes and No, appear.
    ShowMessageBox(6, "Quit?", nullptr, "Oculent", [this](int32_t number) { answers.push_back(number); });
    EXPECT_FALSE(form->IsHidden());
    EXPECT_EQ(ShownButtons(), (std::vector<int32_t>{MessageBoxYes, MessageBoxNo}));
    EXPECT_EQ(form->GetText(), "Oculent");
    const std::string text = log.Text();
    for (const char* line : {"CAPTION = Oculent", "MESSAGE = Quit?", "MBTYPE = 6"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    form->GetButton(MessageBoxNo)->PerformClick();
    EXPECT_TRUE(form->IsHidden());
    EXPECT_EQ(answers, std::vector<int32_t>{MessageBoxNo});
    EXPECT_EQ(form->GetLastReturn(), MessageBoxNo);
    EXPECT_NE(log.Text().find("EventOccured (LastReturn=2)"), std::string::npos);

    // A mask of 0 leaves no button at all, so such a message has to be taken down by code.
    ShowMessageBox(0, "Working", nullptr, "Oculent");
    EXPECT_TRUE(ShownButtons().empty());
    // Also proves that the buttons are chosen anew for each message, since the one before had
    // none.
    ShowMessage("Done", "Oculent");
    EXPECT_EQ(ShownButtons(), std::vector<int32_t>{MessageBoxOk});
}

TEST_F(MessageBoxFormTest, AClickOnTheTextOrIconLeavesTheFormShownWithoutAnswer) {
    // The first message is answered so that one Yes is already recorded; a stray answer from the
    // clicks below would then show up as a second entry.
    ShowMessageBox(6, "Quit?", nullptr, "Oculent", [this](int32_t number) { answers.push_back(number); });
    form->GetButton(MessageBoxYes)->PerformClick();
    ShowMessageBox(6, "Quit?", nullptr, "Oculent", [this](int32_t number) { answers.push_back(number); });
    // Opened after the answered message, so an "EventOccured" line in it could come only from the
    // three events below.
    testing_support::TestLog log;
    form->GetLabel()->PerformClick();
    form->EventOccured(form->GetIcon());
    form->EventOccured(nullptr);
    EXPECT_FALSE(form->IsHidden());
    EXPECT_EQ(answers, std::vector<int32_t>{MessageBoxYes});
    EXPECT_EQ(log.Text().find("EventOccured"), std::string::npos);
}

TEST_F(MessageBoxFormTest, TheFormIsAQuarterOfTheGuiWideAndTheTextWrapsAtHalf) {
    ShowMessageBox(1, "Short", nullptr, "Caption");
    // The short text needs less than a quarter of the 1280 units, so the form takes the minimum of
    // 320 and is centred from there.
    EXPECT_EQ(form->GetWidth(), 1280 / 4);
    EXPECT_EQ(form->GetLeft(), (1280 - form->GetWidth()) / 2);
    EXPECT_EQ(form->GetTop(), (1024 - form->GetHeight()) / 2);

    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "word" + std::to_string(i) + " ";
    ShowMessageBox(1, text, nullptr, "Caption");
    const std::vector<std::string> lines = form->GetLabel()->GetLines();
    // Stops here if the text did not wrap, as the loops below would then check next to nothing.
    ASSERT_GT(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_LE(TextFont->GetTextWidth(line), 640) << line;
    // Lines are broken at spaces only: each ends with its word's last character or a space.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].back(), ' ') << lines[i];
    // The long text makes the form larger, so its place must be worked out again from the new size
    // for it to stay centred.
    EXPECT_EQ(form->GetLeft(), (1280 - form->GetWidth()) / 2);
    EXPECT_EQ(form->GetTop(), (1024 - form->GetHeight()) / 2);
}

TEST_F(MessageBoxFormTest, TheShownFormTakesEveryClick) {
    RecordingControl behind(&root, "Behind", 0, 0, 1280, 1024);
    root.AddChild(&behind);
    ShowMessageBox(1, "Stop", nullptr, "Caption");
    // The form is 320 wide in the middle of the window, so this corner is well outside it. The
    // click is swallowed but doesn't dismiss the message.
    root.Click(5, 5);
    EXPECT_TRUE(behind.Handlers().empty());
    EXPECT_FALSE(form->IsHidden());
    form->Hide();
    root.Click(5, 5);
    EXPECT_EQ(behind.Handlers(), std::vector<std::string>{"left"});
    // The control is a local and the root belongs to the fixture, so it is taken out before it
    // goes out of scope.
    root.RemoveChild(&behind);
}

// Forms shown or raised while the message is up (start-up forms racing a loading error) cover
// the form's place; it must stay in front, so that the click the user aims at its button is
// the one that answers it.
TEST_F(MessageBoxFormTest, TheShownFormStaysInFrontOfFormsShownOrRaisedAfterIt) {
    // Larger than the message and centred over it, as the home-screen wizard is.
    const auto makeCover = [this](const char* name) {
        // Reaches from 200 to 1080 across and from 200 to 824 down, so its centre, 640 by 512, is
        // also the centre of the root.
        return std::make_unique<Form>(&root, name, 200, 200, 880, 624, false);
    };
    // Shown before any message, for the third case, which raises an existing form instead of
    // making one.
    const std::unique_ptr<Form> shownBefore = makeCover("ShownBefore");
    shownBefore->Show();
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Form>()> coverAfterTheMessage;
    };
    const std::vector<Case> cases = {
        {"a form made and shown after it",
         [&] {
             std::unique_ptr<Form> cover = makeCover("Later");
             cover->Show();
             return cover;
         }},
        {"a form toggled visible after it",
         [&] {
             std::unique_ptr<Form> cover = makeCover("Toggled");
             cover->ToggleVisible();
             return cover;
         }},
        {"a shown form brought to front after it",
         [&] {
             shownBefore->BringToFront();
             // No new form to keep alive here, so the case returns an empty pointer.
             return std::unique_ptr<Form>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        ShowMessageBox(6, "Unable to load the file containing the hierarchy list.", nullptr, "Loading",
                       [this](int32_t number) { answers.push_back(number); });
        // Held until the end of the turn, so the cover is still over the message's place when the
        // click arrives.
        const std::unique_ptr<Form> cover = c.coverAfterTheMessage();
        ASSERT_FALSE(root.GetChildren().empty());
        // The front of the child list is the form drawn on top and the first to be offered a
        // click.
        EXPECT_EQ(root.GetChildren().front(), form.get());

        PictureButton* no = form->GetButton(MessageBoxNo);
        // The button's position is relative to the form, so both offsets are added, then half its
        // size to hit the middle.
        const int32_t x = form->GetLeft() + no->GetLeft() + no->GetWidth() / 2;
        const int32_t y = form->GetTop() + no->GetTop() + no->GetHeight() / 2;
        root.Click(x, y);
        EXPECT_EQ(answers, std::vector<int32_t>{MessageBoxNo});
        EXPECT_TRUE(form->IsHidden());
        // If the click failed to answer, this still takes the message down, so that the next case
        // starts without it.
        form->Hide();
    }
    // Answered, it no longer holds the front place.
    shownBefore->BringToFront();
    EXPECT_EQ(root.GetChildren().front(), shownBefore.get());
}

// A form raised while the message is up (a form a test hook or a tool button opens) still
// comes in front of the other forms, directly behind the message, so it is what the user sees
// once the message is answered.
TEST_F(MessageBoxFormTest, AFormRaisedWhileTheMessageIsShownComesDirectlyBehindIt) {
    const auto first = std::make_unique<Form>(&root, "First", 200, 200, 880, 624, false);
    const auto second = std::make_unique<Form>(&root, "Second", 200, 200, 880, 624, false);
    first->Show();
    second->Show();
    // Without buttons the message can't be answered, so it stays up until Hide is called at the
    // end.
    ShowMessageBox(0, "Unable to load the file containing the hierarchy list.", nullptr, "Loading",
                   [this](int32_t number) { answers.push_back(number); });
    // Second was shown last and stood before First. Raising First moves it past Second but not
    // past the message.
    first->BringToFront();
    const std::vector<Control*> expected{form.get(), first.get(), second.get()};
    const std::vector<Control*> children = root.GetChildren();
    // Guards the range below, which reads three children.
    ASSERT_GE(children.size(), expected.size());
    EXPECT_EQ(std::vector<Control*>(children.begin(), children.begin() + 3), expected);
    form->Hide();
}

TEST_F(MessageBoxFormTest, WorkersReturnAtOnceAndTheLastMessageStays) {
    testing_support::TempFolder folder;
    std::string workerLog;
    std::thread worker([this, &folder, &workerLog] {
        // The worker gets a log file of its own, and its path is asked for on the same thread
        // because it belongs to that thread.
        OpenThreadLog("Worker", folder.Path() + "/");
        // The callbacks add 100 and 200 to the button number, so the recorded answer tells which
        // message it belongs to.
        ShowMessageBox(1, "First", nullptr, "One", [this](int32_t number) { answers.push_back(100 + number); });
        ShowMessageBox(10, "Second", nullptr, "Two", [this](int32_t number) { answers.push_back(200 + number); });
        workerLog = GetThreadLogPath();
    });
    // Joined before the log is read and the queue is run, so both messages are certain to have
    // been logged and queued by then.
    worker.join();
    const std::string logged = testing_support::ReadFileBytes(workerLog);
    for (const char* line : {"MESSAGE = First", "MESSAGE = Second", "MBTYPE = 10"})
        EXPECT_NE(logged.find(line), std::string::npos) << line;
    EXPECT_TRUE(form->IsHidden());
    EXPECT_EQ(form->GetLabel()->GetText(), "");

    // The two queued messages are shown in turn, and the second replaces the first's text,
    // caption, buttons and callback. Its mask 10 is binary 1010, buttons 1 and 3.
    MainTaskQueue().RunAll();
    EXPECT_FALSE(form->IsHidden());
    EXPECT_EQ(form->GetLabel()->GetText(), "Second");
    EXPECT_EQ(form->GetText(), "Two");
    EXPECT_EQ(ShownButtons(), (std::vector<int32_t>{MessageBoxYes, MessageBoxCancel}));
    form->GetButton(MessageBoxCancel)->PerformClick();
    // The first message's callback is dropped without being called, so no answer in the hundreds
    // from 100 appears.
    EXPECT_EQ(answers, std::vector<int32_t>{200 + MessageBoxCancel});
}

TEST_F(MessageBoxFormTest, WithoutASharedFormMessagesAreOnlyLogged) {
    SetSharedMessageForm(nullptr);
    testing_support::TestLog log;
    ShowMessage("Nobody sees this", "Caption");
    EXPECT_NE(log.Text().find("MESSAGE = Nobody sees this"), std::string::npos);
    EXPECT_TRUE(form->IsHidden());
    // Nothing is queued for later either, so a form registered afterwards would not bring this
    // message up.
    EXPECT_EQ(MainTaskQueue().Size(), 0u);
}

TEST_F(MessageBoxFormTest, StateSavingWritesNothing) {
    TiXmlElement node("Root");
    // Saving reports success but adds no child to the node, and loading from that empty node below
    // succeeds too.
    EXPECT_TRUE(form->SerializeState(true, 0, &node));
    EXPECT_EQ(node.FirstChild(), nullptr);
    EXPECT_TRUE(form->SerializeState(false, 0, &node));
}

// Receives answers through a member function instead of a lambda.
class Answering {
  public:
    void Answer(int32_t number) { answers.push_back(number); }
    std::vector<int32_t> answers;
};

TEST_F(MessageBoxFormTest, AMemberFunctionCanAnswer) {
    Answering target;
    // The object is passed by address, so it has to live until the message is answered.
    ShowMessageBox(6, "Save?", nullptr, "Caption", &target, &Answering::Answer);
    form->GetButton(MessageBoxYes)->PerformClick();
    EXPECT_EQ(target.answers, std::vector<int32_t>{MessageBoxYes});
}

} // namespace
