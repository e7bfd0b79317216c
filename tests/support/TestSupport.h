// Small helpers every test folder shares: a private temporary folder, file contents,
// a working-directory switch and an environment switch that undo themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The bound of every wait on a peer, a thread or a process: only a hang reaches it, however
// loaded the machine and slow the sanitizer build. Tests wait on the condition, never on time.
constexpr int32_t HangTimeoutSeconds = 300;
constexpr int32_t HangTimeoutMs = HangTimeoutSeconds * 1000;
constexpr std::chrono::seconds HangTimeout{HangTimeoutSeconds};

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it when the object goes.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/" + relative.
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  private:
    std::string path_;
};

// The helpers below that touch files first wait until every log line queued before is in its
// file, so tests read logs right after the action and change files behind a log's back in step.

// Writes the bytes, creating missing folders; fails the test when it cannot.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Every regular file below the folder, sorted by path.
std::vector<std::string> FilesBelow(const std::string& folder);
bool PathExists(const std::string& path);

// Changes the working directory for a scope.
class ScopedWorkingDirectory {
  public:
    explicit ScopedWorkingDirectory(const std::string& path);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

  private:
    std::string previous_;
};

// Sets (or, with a null value, removes) an environment variable for a scope.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const std::string& name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    bool had_ = false;
    std::string previous_;
};

// Keeps the GL driver modules loaded now (Mesa's DRI driver and what it brought) until the
// process ends. Closing the display unloads them, and LeakSanitizer could then no longer name
// them in its report, so tests/lsan.supp would not match their process-lifetime allocations.
// Call after a context exists; returns the paths it pinned.
std::vector<std::string> KeepGLDriverModulesLoaded();

// A string literal's bytes with its embedded zeros, without the terminating one.
template <std::size_t N> std::string LiteralBytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// Deterministic pseudo-random bytes for fixtures.
std::string RandomBytes(std::size_t count, std::uint32_t seed);

// Compiles the locale "de_DE.<charmap>" into the folder with localedef (select it with LOCPATH
// set to the folder): 1 when made, 0 when localedef is not installed, -1 when it failed.
int MakeGermanLocale(const std::string& folder, const std::string& charmap);

} // namespace testing_support
