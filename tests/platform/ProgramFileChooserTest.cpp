/*
 * Runs the file chooser against a fake zenity or kdialog and checks both directions: the arguments
 * the program receives and the path made from its output and exit status. FakeChooserProgram puts
 * a shell script on PATH that exchanges plain files with the test. Reply sets the next answer,
 * Choose runs a request, and Arguments then reads what the script was given. The last tests cover
 * missing programs, headless mode and the dialog classes on top of the chooser.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/FileDialog.h"
#include "foundation/FolderDialog.h"
#include "platform/ProgramFileChooser.h"

namespace {

using testing_support::TempFolder;

// A stand-in for zenity or kdialog, first and only on PATH: records its arguments (NUL-ended)
// and answers with the fixture's output and exit status.
class FakeChooserProgram {
  public:
    explicit FakeChooserProgram(const std::string& name) : path_(std::string("PATH"), (folder_ / "bin").c_str()) {
        // The script calls cat by its full path because PATH now holds only the bin folder. Ending
        // arguments with NUL keeps line breaks inside them intact, which kdialog's filter argument
        // needs.
        const std::string script = "#!/bin/sh\n"
                                   "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                   folder_ / "arguments" + "'\n/bin/cat '" + folder_ / "answer" +
                                   "'\nexit $(/bin/cat '" + folder_ / "status" + "')\n";
        testing_support::WriteFileBytes(folder_ / ("bin/" + name), script);
        ::chmod((folder_ / ("bin/" + name)).c_str(), 0755);
        // Until a test says otherwise the program acts as if cancelled. The script reads both
        // files on every run, so they have to exist from the start.
        Reply("", 1);
    }
    void Reply(const std::string& output, int status) {
        testing_support::WriteFileBytes(folder_ / "answer", output);
        testing_support::WriteFileBytes(folder_ / "status", std::to_string(status));
    }
    // Shows the latest run only, since the script overwrites the file each time. The NUL after
    // each argument, even an empty one, is what moves the loop forward.
    std::vector<std::string> Arguments() const {
        std::vector<std::string> arguments;
        std::string all = testing_support::ReadFileBytes(folder_ / "arguments");
        for (size_t start = 0; start < all.size();) {
            size_t end = all.find('\0', start);
            arguments.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return arguments;
    }
    const TempFolder& Folder() const { return folder_; }

  private:
    // Must stay declared before path_, whose initialiser uses the folder; members are built in
    // declaration order.
    TempFolder folder_;
    testing_support::ScopedEnvironment path_;
};

std::optional<std::string> Choose(const FileChooserRequest& request) {
    // With false the programs are really run; the headless test leaves the argument out so that
    // OCULENT_HEADLESS takes effect.
    ProgramFileChooser chooser(false);
    ChooserStop stop;
    return chooser.Choose(request, stop);
}

FileChooserRequest OpenRequest(const std::string& filter) {
    FileChooserRequest request;
    request.title = "Open";
    request.filters = ParseDialogFilter(filter);
    request.startPath = "/data/";
    return request;
}

} // namespace

TEST(ProgramFileChooser, ZenityGetsOneArgumentPerItemNeverAShell) {
    FakeChooserProgram zenity("zenity");
    // The filter holds NULs between its parts, so it is passed as counted bytes; an ordinary C
    // string would end after "Manifest File (*.xml)".
    FileChooserRequest request =
        OpenRequest(testing_support::LiteralBytes("Manifest File (*.xml)\0*.xml\0All Files (*.*)\0*.*\0\0"));
    request.title = "My \"title\"; $(touch pwned) 'x'";
    EXPECT_FALSE(Choose(request)); // exit 1: cancelled
    // The title must arrive as one argument with its quotes and $(...) unchanged. The pattern *.*
    // becomes *, because as a glob *.* would miss names without a dot.
    EXPECT_EQ(
        zenity.Arguments(),
        (std::vector<std::string>{"--file-selection", "--title=My \"title\"; $(touch pwned) 'x'", "--filename=/data/",
                                  "--file-filter=Manifest File (*.xml) | *.xml", "--file-filter=All Files (*.*) | *"}));
    EXPECT_FALSE(testing_support::PathExists("pwned"));
    EXPECT_FALSE(testing_support::PathExists(zenity.Folder() / "pwned"));

    request.kind = FileChooserKind::Save;
    // Still answered with exit 1; only the arguments matter here.
    Choose(request);
    std::vector<std::string> save = zenity.Arguments();
    ASSERT_GE(save.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(save.end() - 2, save.end()),
              (std::vector<std::string>{"--save", "--confirm-overwrite"}));
    request.kind = FileChooserKind::Folder;
    Choose(request);
    EXPECT_EQ(zenity.Arguments().back(), "--directory");
}

TEST(ProgramFileChooser, AnswersAreLatin1PathsOrNone) {
    FakeChooserProgram zenity("zenity");
    const std::string folder = zenity.Folder().Path();
    struct Case {
        std::string output;
        int status;
        std::optional<std::string> expected;
    };
    // An answer counts only with exit status 0 and a complete, non-empty line that converts from
    // UTF-8 to Latin-1: the bytes C3 A9 become E9. The path need not exist.
    const Case cases[] = {
        {folder + "/x y/Caf\xC3\xA9.xml\n", 0, folder + "/x y/Caf\xE9.xml"},
        {folder + "/x y/Caf\xC3\xA9.xml", 0, std::nullopt}, // no line end: not an answer
        {"/data/\xE2\x82\xAC.xml\n", 0, std::nullopt},      // the euro sign has no Latin-1 form
        {"/data/broken\xC3.xml\n", 0, std::nullopt},
        {"/data/a.xml\n", 1, std::nullopt},
        {"", 0, std::nullopt},
        {"\n", 0, std::nullopt},
        {std::string(1 << 20, 'a'), 0, std::nullopt},      // 1 MiB without a line end
        {std::string(70000, 'b') + "\n", 0, std::nullopt}, // over the line cap
    };
    for (const Case& c : cases) {
        // Cut short so that a failure does not print the 1 MiB case in full.
        SCOPED_TRACE(c.output.substr(0, 60));
        zenity.Reply(c.output, c.status);
        EXPECT_EQ(Choose(OpenRequest("")), c.expected);
    }
}

TEST(ProgramFileChooser, KdialogWhenZenityIsMissing) {
    FakeChooserProgram kdialog("kdialog");
    kdialog.Reply("/data/a.xml\n", 0);
    FileChooserRequest request =
        OpenRequest(testing_support::LiteralBytes("Manifest File (*.xml)\0*.xml\0All Files (*.*)\0*.*\0\0"));
    EXPECT_EQ(Choose(request), std::optional<std::string>("/data/a.xml"));
    // kdialog takes all filters in one argument, pattern before name and one per line, where
    // zenity gets an argument for each with the name first.
    EXPECT_EQ(kdialog.Arguments(), (std::vector<std::string>{"--title", "Open", "--getopenfilename", "/data/",
                                                             "*.xml|Manifest File (*.xml)\n*|All Files (*.*)"}));
    request.kind = FileChooserKind::Folder;
    Choose(request);
    EXPECT_EQ(kdialog.Arguments(), (std::vector<std::string>{"--title", "Open", "--getexistingdirectory", "/data/"}));
}

TEST(ProgramFileChooser, NeitherProgramMeansNoPathAndOneLogLine) {
    TempFolder empty;
    testing_support::ScopedEnvironment path("PATH", empty.Path().c_str());
    testing_support::TestLog log;
    EXPECT_FALSE(Choose(OpenRequest("")));
    // Choose makes a new chooser each time, so logging only once cannot depend on a single
    // object's memory.
    EXPECT_FALSE(Choose(OpenRequest("")));
    const std::string text = log.Text();
    const std::string line = "No file chooser program (zenity or kdialog)";
    ASSERT_NE(text.find(line), std::string::npos);
    // Searches again from one past the first hit; the fatal check above guarantees that there is
    // one.
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
}

TEST(ProgramFileChooser, HeadlessAnswersAtOnceWithoutRunningAnything) {
    FakeChooserProgram zenity("zenity");
    // A successful answer is prepared so that running the program by mistake would return a path.
    zenity.Reply("/data/a.xml\n", 0);
    testing_support::ScopedEnvironment headless("OCULENT_HEADLESS", "1");
    ProgramFileChooser chooser;
    ChooserStop stop;
    EXPECT_FALSE(chooser.Choose(OpenRequest(""), stop));
    EXPECT_TRUE(zenity.Arguments().empty());
}

TEST(ProgramFileChooser, DialogsThroughThePlatformChooser) {
    FakeChooserProgram zenity("zenity");
    // The installed chooser is shared by both dialogs and outlasts them, so the end of the test
    // takes it out again.
    InstallFileChooser(std::make_shared<ProgramFileChooser>(false));
    zenity.Reply("/data/picked.xml\n", 0);
    FileDialog dialog;
    dialog.SetFilter("garbage without an end");
    dialog.SetInitialDirectory(zenity.Folder() / "missing folder");
    dialog.ShowOpen();
    EXPECT_EQ(dialog.GetPath(), "/data/picked.xml");
    // The malformed filter yields no filter argument and the unset title no title. The start
    // folder is passed on with a slash added although it does not exist.
    EXPECT_EQ(zenity.Arguments(), (std::vector<std::string>{"--file-selection", "--filename=" + zenity.Folder().Path() +
                                                                                    "/missing folder/"}));
    zenity.Reply("/data/shots\n", 0);
    FolderDialog folder;
    folder.Show();
    EXPECT_EQ(folder.GetPath(), "/data/shots");
    InstallFileChooser(nullptr);
}
