// Starting video against an X server whose clients come and go. The server resets each time its
// last client leaves and turns new connections away until the reset is done; a window made
// then must still come up.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestLog.h"
#include "TestSupport.h"
#include "platform/MainWindow.h"

namespace {

// For a child just forked: it dies with the test process, also when that is killed (a run's
// time-out), so nothing it started goes on without the test. False when the parent is gone.
bool DieWithParent(pid_t parent) {
    return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent;
}

// A private Xvfb on a display number it chose itself; without -noreset, as X servers run.
class PrivateXServer {
  public:
    PrivateXServer() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            if (!DieWithParent(parent))
                _exit(127);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display number once it accepts connections; end of file means it died.
        char buffer[32] = {};
        size_t used = 0;
        while (used + 1 < sizeof buffer) {
            const ssize_t got = read(fds[0], buffer + used, sizeof buffer - 1 - used);
            if (got <= 0 || buffer[used + got - 1] == '\n') {
                used += got > 0 ? got : 0;
                break;
            }
            used += got;
        }
        close(fds[0]);
        if (used > 1)
            display_ = ":" + std::string(buffer, used - 1);
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

TEST(VideoStartTest, WindowsComeUpWhileOtherClientsComeAndGo) {
    PrivateXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    testing_support::ScopedEnvironment display("DISPLAY", server.Display().c_str());
    testing_support::TestLog log;

    // Short-lived clients in processes of their own, as parallel test programs or desktop tools
    // are: each leaving last makes the server reset. A client whose connection the reset cuts
    // dies of it (Xlib ends the process on a broken connection), which must not end this test;
    // the whole group is killed at the end, whatever state a client is in. Each churner dies with
    // this process too: in a group of its own a killed test's kill would not reach it, and with its
    // server gone it would fork clients at full speed for ever.
    std::vector<pid_t> churn;
    const pid_t parent = getpid();
    for (int i = 0; i < 4; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            if (!DieWithParent(parent))
                _exit(0);
            setpgid(0, 0);
            for (;;) {
                const pid_t client = fork();
                if (client == 0) {
                    XSetIOErrorHandler([](::Display*) -> int { _exit(0); });
                    if (::Display* connection = XOpenDisplay(server.Display().c_str())) {
                        XSync(connection, False);
                        XCloseDisplay(connection);
                    }
                    _exit(0);
                }
                if (client < 0)
                    _exit(1);
                waitpid(client, nullptr, 0);
            }
        }
        if (child > 0) {
            setpgid(child, child);
            churn.push_back(child);
        }
    }
    XInitThreads();

    int started = 0;
    constexpr int Rounds = 100;
    for (int round = 0; round < Rounds; ++round) {
        // Only the first rounds make a window: opening the display is the step a reset refuses.
        if (round < 5 ? CreateMainWindow("Churn", 32, 32, false, false) : StartVideo())
            ++started;
        // Stopping closes the connection, so the next round may itself meet a reset.
        StopVideo();
    }
    for (const pid_t child : churn) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    EXPECT_EQ(started, Rounds) << log.Text();
    EXPECT_EQ(log.Text().find("Video start failed after"), std::string::npos) << log.Text();
}

// Video start loads the GL libraries ahead on a worker. A process that ends right after its
// video started (a failed start, a command that needs no window) must end cleanly with those
// loads still under way, and one that goes on to a window must get it. Each run is a fresh
// process (a re-executed test), so its end is a program's whole normal end.
TEST(VideoStartTest, AProcessEndsCleanlyWhileTheGLLibrariesLoadAhead) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the gl pass's display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool window : {false, true, false, true}) {
        EXPECT_EXIT(
            {
                if (!StartVideo())
                    std::exit(3);
                if (window) {
                    if (!CreateMainWindow("Ahead", 32, 32, false, false))
                        std::exit(4);
                    StopVideo();
                }
                std::exit(0);
            },
            testing::ExitedWithCode(0), "")
            << (window ? "with a window" : "right after the start");
    }
}

// Whether the library is loaded now; loads nothing.
bool IsMapped(const char* name) {
    void* handle = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

// A library unloaded before the process ends takes the blocks it keeps for the process's
// lifetime with it: LeakSanitizer's check at exit then reports a leak "allocated from <unknown
// module>" that no suppression can name. The libraries video loads (GL, Mesa's driver, SDL's
// D-Bus, which SDL drops again when no session bus answers) stay mapped to the end. The
// dynamic loader's own record of a child's loads and unloads (LD_DEBUG) shows every library it
// unmapped, whether or not this machine's leak check would have met one of their blocks.
TEST(VideoStartTest, TheLibrariesVideoLoadsStayMappedToTheProcessEnd) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the gl pass's display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing_support::TempFolder folder;
    {
        // Read by the re-executed child's loader at its start; the loader appends the pid.
        testing_support::ScopedEnvironment debug("LD_DEBUG", "files");
        const std::string record = folder / "loader";
        testing_support::ScopedEnvironment output("LD_DEBUG_OUTPUT", record.c_str());
        for (const bool window : {false, true}) {
            // A library never loaded is never unmapped either: each child first confirms both.
            EXPECT_EXIT(
                {
                    if (!StartVideo())
                        std::exit(3);
                    if (window && !CreateMainWindow("Mapped", 32, 32, false, false))
                        std::exit(4);
                    StopVideo();
                    if (!IsMapped("libGL.so.1"))
                        std::exit(5);
                    if (!IsMapped("libdbus-1.so.3"))
                        std::exit(6);
                    std::exit(0);
                },
                testing::ExitedWithCode(0), "")
                << (window ? "with a window" : "without a window")
                << " (3, 4: no video or window; 5: the GL library, 6: the D-Bus library was not loaded)";
        }
    }
    const std::vector<std::string> records = testing_support::FilesBelow(folder.Path());
    ASSERT_FALSE(records.empty()) << "the children's loader wrote no record";
    std::set<std::string> unmapped;
    for (const std::string& path : records) {
        std::istringstream lines(testing_support::ReadFileBytes(path));
        for (std::string line; std::getline(lines, line);) {
            // "file=/lib/.../libdbus-1.so.3 [0];  destroying link map"
            const size_t name = line.find("file=");
            if (name != std::string::npos && line.find("destroying link map") != std::string::npos)
                unmapped.insert(line.substr(name + 5, line.find(' ', name) - name - 5));
        }
    }
    std::string names;
    for (const std::string& name : unmapped)
        names += name + "\n";
    EXPECT_TRUE(unmapped.empty()) << "unmapped before the process ended:\n" << names;
}

} // namespace
