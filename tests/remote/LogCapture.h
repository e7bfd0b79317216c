// The lines logged since a point: the test thread's log is opened once per process in a folder
// of its own, and every thread without a log of its own writes there too.
#pragma once

#include <string>

class LogCapture {
  public:
    LogCapture();
    // Everything logged since construction.
    std::string Text() const;
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

  private:
    size_t start_ = 0;
};
