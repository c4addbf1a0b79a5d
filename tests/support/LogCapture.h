// Captures what the process writes to the platform log (NSLog and every
// function built on it) while an instance is alive.
#pragma once

#include <string>
#include <vector>

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Messages as logged, without the date and process prefix NSLog adds.
    const std::vector<std::string> &lines() const { return lines_; }
    std::string text() const;
    bool contains(const std::string &needle) const;
    void clear() { lines_.clear(); }

    // Receives one message from the platform log.
    static void handler(void *message);

  private:
    std::vector<std::string> lines_;
    LogCapture *previous_;
    void *previousHandler_;
};
