// The tool-window registry: recorded forms, replacement, forgetting on destruction and readers
// on worker threads while the main thread records.
#include "gui/ToolWindows.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "StandardControls.h"
#include "gui/Form.h"

namespace {

class ToolWindowsTest : public StandardControlTest {};

// A type of its own under the same form name, so a dynamic_cast can tell it from a plain Form
// recorded as "SpecialForm".
class SpecialForm : public Form {
  public:
    SpecialForm() : Form(nullptr, "SpecialForm", 0, 0, 100, 100, false) {}
};

TEST_F(ToolWindowsTest, RecordedFormsAreFoundAndReplacedAndForgotten) {
    EXPECT_EQ(FindToolForm("NoSuchToolForm"), nullptr);
    auto first = std::make_unique<Form>(nullptr, "SpecialForm", 0, 0, 100, 100, false);
    SpecialForm second;
    SetToolForm("SpecialForm", first.get());
    EXPECT_EQ(FindToolForm("SpecialForm"), first.get());
    EXPECT_EQ(dynamic_cast<SpecialForm*>(FindToolForm("SpecialForm")), nullptr) << "a stand-in is not the class";
    SetToolForm("SpecialForm", &second);
    EXPECT_EQ(FindToolForm("SpecialForm"), &second);
    EXPECT_EQ(dynamic_cast<SpecialForm*>(FindToolForm("SpecialForm")), &second);

    // By now second has taken over the "SpecialForm" entry, so first needs another name to be in
    // the registry when it is destroyed. Its end must clear "Other" and leave second's entry
    // alone.
    SetToolForm("Other", first.get());
    first.reset();
    EXPECT_EQ(FindToolForm("Other"), nullptr) << "a destroyed form forgets itself";
    EXPECT_EQ(FindToolForm("SpecialForm"), &second);
    SetToolForm("SpecialForm", nullptr);
    EXPECT_EQ(FindToolForm("SpecialForm"), nullptr);
}

TEST_F(ToolWindowsTest, FactoriesAreRegisteredAndRemoved) {
    EXPECT_FALSE(FindToolFormFactory("FactoryForm"));
    RegisterToolForm("FactoryForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) { return new Form(parent, name, top, left, width, height, false); });
    ToolFormFactory factory = FindToolFormFactory("FactoryForm");
    ASSERT_TRUE(factory);
    // The factory hands back a raw pointer and the form has no parent to own it, so the test takes
    // ownership here.
    std::unique_ptr<Form> form(factory(nullptr, "FactoryForm", 1, 2, 40, 30));
    EXPECT_EQ(form->GetName(), "FactoryForm");
    UnregisterToolForm("FactoryForm");
    EXPECT_FALSE(FindToolFormFactory("FactoryForm"));
}

TEST_F(ToolWindowsTest, WorkersFindFormsWhileTheMainThreadRecords) {
    std::vector<std::unique_ptr<Form>> forms;
    // The vector is filled before any worker starts and does not change until they are joined, so
    // workers can read it without a lock.
    for (int i = 0; i < 8; ++i)
        forms.push_back(std::make_unique<Form>(nullptr, "Worker" + std::to_string(i), 0, 0, 10, 10, false));
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                for (int i = 0; i < 8; ++i) {
                    // Null is a normal answer here, since odd rounds clear the entries. The
                    // pointer is only compared, never followed.
                    if (Form* form = FindToolForm("Worker" + std::to_string(i)))
                        found += form == forms[i].get() ? 1 : 0;
                }
            }
        });
    }
    // Even rounds record and odd rounds clear. Round 199 is odd, so the loop ends with all eight
    // names cleared.
    for (int round = 0; round < 200; ++round) {
        for (int i = 0; i < 8; ++i)
            SetToolForm("Worker" + std::to_string(i), round % 2 ? nullptr : forms[i].get());
    }
    // Records the forms once more, or workers that found nothing during the rounds would leave the
    // wait below spinning forever.
    for (int i = 0; i < 8; ++i)
        SetToolForm("Worker" + std::to_string(i), forms[i].get());
    while (found.load() == 0)
        std::this_thread::yield();
    // Workers use forms, stop and found by reference, so they must be joined before these locals
    // go away.
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_GT(found.load(), 0);
}

} // namespace
