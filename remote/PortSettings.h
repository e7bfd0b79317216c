// The remote-service client's settings in "Port.cfg" (program folder): the hosts' TCP port, the
// update switch and the I/O time-out of its sockets. XML with top-level elements, each holding
// its value in the attribute "Value":
//   <?xml version="1.0" ?>
//   <ConnectionPort Value="63026" />
//   <ShouldUpdate Value="0" />
//   <ReadTimeout Value="120" />      (optional; seconds)
// The file is read once, at the first Get call; a missing or unreadable file is written back
// with the values held then.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class PortSettings {
  public:
    static constexpr int32_t DefaultConnectionPort = 63026;
    static constexpr int32_t DefaultReadTimeout = 120; // seconds
    static constexpr int32_t MaxReadTimeout = 2147483; // seconds whose milliseconds fit 32 bits

    // Reads "Port.cfg" in the program folder (WorkingDirectory) at first use; in the current
    // directory only when no program folder has been set.
    PortSettings() = default;
    // Tests: reads "Port.cfg" in the given folder.
    explicit PortSettings(std::string programFolder);

    int32_t GetConnectionPort();
    bool GetShouldUpdate();
    int32_t GetReadTimeout(); // seconds

    // False when the file is missing, not XML, or lacks a readable ConnectionPort or ShouldUpdate.
    bool Load(const std::string& path);
    // Writes ReadTimeout only when the loaded file had it. False (with an error line) on failure.
    bool Save(const std::string& path);

  private:
    void EnsureLoaded();

    std::once_flag loadOnce_;
    std::string programFolder_;
    int32_t connectionPort_ = DefaultConnectionPort;
    bool shouldUpdate_ = false;
    int32_t readTimeout_ = DefaultReadTimeout;
    bool fileHasReadTimeout_ = false;
};

// The process's settings.
PortSettings& ProcessPortSettings();
