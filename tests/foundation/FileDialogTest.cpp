/*
 * Runs the file and folder dialogs against a ScriptedChooser, so no window opens and each answer
 * is decided by the test. A test installs the chooser through ScopedChooser, queues answers, shows
 * a dialog, then compares the recorded requests, the stored path and the callback's calls.
 * Synchronous shows finish before they return. The async tests hand a dialog to a worker thread
 * and call StopDialogWorkers before they look at the final state.
 */
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include "DialogChooser.h"
#include "TestSupport.h"
#include "foundation/DialogWorkers.h"
#include "foundation/FileDialog.h"
#include "foundation/FolderDialog.h"

using Filters = std::vector<std::pair<std::string, std::string>>;

// The text is a run of zero-terminated fields read in pairs, description then pattern. In the
// result ";" becomes a space and "*.*" becomes "*", and an empty field ends the list, so "B" after
// the doubled zero is not read.
TEST(DialogFilter, PairsFromTheSystemsFilterText) {
    struct Case {
        std::string filter;
        Filters expected;
    };
    // A std::string made from a bare literal stops at its first zero byte, so entries with inner
    // zeros go through LiteralBytes.
    const Case cases[] = {
        {testing_support::LiteralBytes("Manifest File (*.xml)\0*.xml\0All Files (*.*)\0*.*\0\0"),
         {{"Manifest File (*.xml)", "*.xml"}, {"All Files (*.*)", "*"}}},
        {testing_support::LiteralBytes("Images\0*.png;*.jpg\0"), {{"Images", "*.png *.jpg"}}},
        {"No final zero", {}},                                                 // a description alone
        {testing_support::LiteralBytes("Text\0*.txt"), {{"Text", "*.txt"}}},   // the string's end ends it
        {testing_support::LiteralBytes("A\0*.a\0Odd\0"), {{"A", "*.a"}}},      // odd count: last dropped
        {testing_support::LiteralBytes("A\0*.a\0\0B\0*.b\0"), {{"A", "*.a"}}}, // nothing after the end
        {testing_support::LiteralBytes("\0\0\0"), {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(ParseDialogFilter(c.filter), c.expected);
    }
}

TEST(FileDialog, DefaultFilterTitleAndStartPathReachTheChooser) {
    // The test keeps its own shared pointer because it reads the recorded requests after the
    // dialogs have run.
    auto chooser = std::make_shared<ScriptedChooser>();
    ScopedChooser installed(chooser);
    // A fixed HOME makes the first start path predictable on every machine.
    testing_support::ScopedEnvironment home("HOME", "/home/someone");
    FileDialog dialog;
    dialog.ShowOpen();
    dialog.SetTitle("Open Manifest");
    testing_support::TempFolder folder;
    dialog.SetInitialDirectory(folder.Path() + "/");
    dialog.ShowSave();
    // This folder is never created and is given without a final slash. The request still carries
    // it, with the slash added.
    dialog.SetInitialDirectory(folder / "missing");
    dialog.ShowOpen();

    std::vector<FileChooserRequest> requests = chooser->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, FileChooserKind::Open);
    EXPECT_EQ(requests[0].filters, (Filters{{"All Files (*.*)", "*"}}));
    EXPECT_EQ(requests[0].title, "");
    EXPECT_EQ(requests[0].startPath, "/home/someone/"); // "c:\" is the home folder
    EXPECT_EQ(requests[1].kind, FileChooserKind::Save);
    EXPECT_EQ(requests[1].title, "Open Manifest");
    EXPECT_EQ(requests[1].startPath, folder.Path() + "/");
    EXPECT_EQ(requests[2].startPath, folder.Path() + "/missing/");
    // No answer was queued for the three shows, so each one counts as cancelled and leaves the
    // dialog without a path.
    EXPECT_FALSE(dialog.IsChosen());
    EXPECT_EQ(dialog.GetPath(), "");
}

TEST(FileDialog, ChoiceIsKeptCancelChangesNothingAndTheNextOpenStartsFromIt) {
    auto chooser = std::make_shared<ScriptedChooser>();
    ScopedChooser installed(chooser);
    std::vector<std::string> calls;
    // The callback has to call the dialog it belongs to, which does not exist yet when the lambda
    // is written. It captures this pointer by reference, so the pointer must be set before the
    // first show.
    FileDialog* self = nullptr;
    FileDialog dialog([&](std::string path) { calls.push_back(path + "|" + self->GetPath()); });
    self = &dialog;
    chooser->WhileShown([&] { EXPECT_TRUE(dialog.IsBusy()); });

    chooser->Answer("/data/first.xml");
    dialog.ShowOpen();
    EXPECT_FALSE(dialog.IsBusy());
    // An empty answer is a cancel: the path and the chosen flag from the first show stay, and the
    // callback does not run again, which is why calls holds one entry.
    chooser->Answer(std::nullopt);
    dialog.ShowOpen();

    EXPECT_TRUE(dialog.IsChosen());
    EXPECT_EQ(dialog.GetPath(), "/data/first.xml");
    // GetPath inside the callback takes the lock the dialog holds: it is re-entrant.
    EXPECT_EQ(calls, (std::vector<std::string>{"/data/first.xml|/data/first.xml"}));
    std::vector<FileChooserRequest> requests = chooser->Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The next start path is the whole chosen file path, not just its folder.
    EXPECT_EQ(requests[1].startPath, "/data/first.xml");
}

namespace {
struct Owner {
    std::vector<std::string> paths;
    void OnChosen(std::string path) { paths.push_back(path); }
};
} // namespace

TEST(FileDialog, MemberCallbackIsCalledOnlyWithAnOwner) {
    auto chooser = std::make_shared<ScriptedChooser>();
    ScopedChooser installed(chooser);
    Owner owner;
    FileDialog withOwner(&owner, &Owner::OnChosen);
    // The cast gives the null pointer the type Owner*, which a bare nullptr lacks.
    FileDialog withoutOwner(static_cast<Owner*>(nullptr), &Owner::OnChosen);
    chooser->Answer("/x/a.txt");
    chooser->Answer("/x/b.txt");
    withOwner.ShowOpen();
    withoutOwner.ShowOpen();
    EXPECT_EQ(owner.paths, (std::vector<std::string>{"/x/a.txt"}));
    // Without an owner the callback is skipped, but the choice is still stored.
    EXPECT_EQ(withoutOwner.GetPath(), "/x/b.txt");
}

TEST(FileDialog, NoChooserMeansNoPath) {
    ScopedChooser installed(nullptr);
    int calls = 0;
    FileDialog dialog([&](std::string) { ++calls; });
    dialog.ShowOpen();
    EXPECT_FALSE(dialog.IsChosen());
    EXPECT_EQ(calls, 0);
}

TEST(FileDialog, AsyncWithoutAContextCallsBackOnTheWorkerWithoutOne) {
    auto chooser = std::make_shared<ScriptedChooser>();
    int contextsMade = 0;
    DialogGLHooks hooks;
    // Reporting no current context must keep makeWorkerContext from being called at all;
    // contextsMade counts the calls.
    hooks.hasCurrentContext = [] { return false; };
    hooks.makeWorkerContext = [&]() -> std::shared_ptr<void> {
        ++contextsMade;
        return nullptr;
    };
    ScopedChooser installed(chooser, hooks);
    // The chooser stays open until the busy flag was read: a quick worker would otherwise end
    // (and clear the flag) before the main thread looks.
    std::promise<void> busyRead;
    // A shared_future can be copied into the lambda by value, which a plain future does not allow.
    std::shared_future<void> busyReadDone = busyRead.get_future().share();
    chooser->WhileShown([busyReadDone] { busyReadDone.wait(); });
    std::promise<std::thread::id> called;
    // The promise is declared before the dialog, so it outlives the dialog whose callback sets it.
    FileDialog dialog([&](std::string) { called.set_value(std::this_thread::get_id()); });
    chooser->Answer("/x/async.txt");
    FileDialog::ShowOpenAsync(&dialog, nullptr);
    EXPECT_TRUE(dialog.IsBusy()); // from the call on
    busyRead.set_value();
    // This blocks until the callback has run, so the stop below cannot cut the choice short.
    std::thread::id worker = called.get_future().get();
    EXPECT_NE(worker, std::this_thread::get_id());
    // The callback runs while the worker is still active. The busy flag is settled only after the
    // worker has ended, so the stop comes before the check.
    EXPECT_TRUE(StopDialogWorkers(-1));
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_EQ(contextsMade, 0);
    EXPECT_EQ(dialog.GetPath(), "/x/async.txt");
}

TEST(FileDialog, StopEndsAChooserThatNeverAnswersWithoutCallingBack) {
    auto chooser = std::make_shared<ScriptedChooser>();
    ScopedChooser installed(chooser);
    chooser->Hang();
    // The queued answer must stay unused: if the hanging chooser delivered it, calls would no
    // longer be 0.
    chooser->Answer("/never/used.txt");
    int calls = 0;
    FileDialog dialog([&](std::string) { ++calls; });
    FileDialog::ShowSaveAsync(&dialog);
    FolderDialog folder([&](std::string) { ++calls; });
    FolderDialog::ShowAsync(&folder);
    // One stop covers both workers, the file dialog's and the folder dialog's.
    EXPECT_TRUE(StopDialogWorkers(60000));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_FALSE(folder.IsBusy());
    EXPECT_FALSE(dialog.IsChosen());
}

// The sound form of the detached worker: a dialog going away ends and joins its own worker.
TEST(FileDialog, DestroyingADialogWithAnOpenChooserEndsItsWorker) {
    auto chooser = std::make_shared<ScriptedChooser>();
    ScopedChooser installed(chooser);
    chooser->Hang();
    // Atomic because the callback would run on the worker while this thread reads the count.
    std::atomic<int> calls{0};
    {
        // The dialog lives on the heap in its own block, so its destructor runs while the chooser
        // is still open.
        auto dialog = std::make_unique<FileDialog>([&](std::string) { ++calls; });
        FileDialog::ShowOpenAsync(dialog.get());
    }
    EXPECT_TRUE(StopDialogWorkers(0));
    EXPECT_EQ(calls.load(), 0);
}

TEST(FolderDialog, AsyncCallsBackOnItsWorker) {
    auto chooser = std::make_shared<ScriptedChooser>();
    ScopedChooser installed(chooser);
    chooser->Answer("/data/shots");
    std::promise<std::thread::id> called;
    FolderDialog dialog([&](std::string path) {
        EXPECT_EQ(path, "/data/shots");
        // none
        called.set_value(std::this_thread::get_id());
    });
    FolderDialog::ShowAsync(&dialog);
    EXPECT_NE(called.get_future().get(), std::this_thread::get_id());
    EXPECT_TRUE(StopDialogWorkers(-1));
    EXPECT_EQ(chooser->Requests().at(0).kind, FileChooserKind::Folder);
    EXPECT_TRUE(dialog.IsChosen());
    EXPECT_EQ(dialog.GetPath(), "/data/shots");
}
