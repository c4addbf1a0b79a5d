// A server program of the multi-process tests: started with its arguments,
// its standard output read line by line, killed with the object (so on
// every way out of a test).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

extern char **environ;

class ServerProcess {
  public:
    // The arguments end at the first null one.
    ServerProcess(const char *program, std::initializer_list<const char *> arguments) {
        std::vector<const char *> argv{program};
        for (const char *argument : arguments) {
            if (!argument)
                break;
            argv.push_back(argument);
        }
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        // The server inherits none of this process's sockets.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (posix_spawn(&pid_, program, &actions, nullptr, (char **)argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fdopen(fds[0], "r");
    }
    ~ServerProcess() {
        stop();
        if (out_)
            fclose(out_);
    }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // The next line the server printed, "" once it has ended.
    std::string line() {
        char buffer[512];
        if (!out_ || !fgets(buffer, sizeof buffer, out_))
            return "";
        std::string text = buffer;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    // Waits for the program to end by itself (a program killed while it
    // holds the user defaults' lock would stall the next one to use them).
    void finish() {
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    pid_t pid() const { return pid_; }
    bool alive() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = -1;
    FILE *out_ = nullptr;
};
