#include "LogCapture.h"

#import <Foundation/Foundation.h>

namespace {
LogCapture *current = nullptr;
}

static void captureHandler(NSString *message);

LogCapture::LogCapture() : previous_(current), previousHandler_((void *)_NSLog_printf_handler) {
    current = this;
    _NSLog_printf_handler = captureHandler;
}

LogCapture::~LogCapture() {
    current = previous_;
    _NSLog_printf_handler = (NSLog_printf_handler *)previousHandler_;
}

void LogCapture::handler(void *message) {
    const char *text = [(NSString *)message UTF8String];
    std::string line = text ? text : "";
    // NSLog hands over "date time process[pid:tid] message\n"; keep the message.
    size_t bracket = line.find("] ");
    if (bracket != std::string::npos)
        line = line.substr(bracket + 2);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    current->lines_.push_back(line);
}

static void captureHandler(NSString *message) {
    if (current)
        LogCapture::handler((void *)message);
}

std::string LogCapture::text() const {
    std::string all;
    for (const auto &l : lines_) {
        all += l;
        all += '\n';
    }
    return all;
}

bool LogCapture::contains(const std::string &needle) const {
    for (const auto &l : lines_)
        if (l.find(needle) != std::string::npos)
            return true;
    return false;
}
