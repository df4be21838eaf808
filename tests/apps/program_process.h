#pragma once
// Runs the real PlenorQEN as a child process for the whole-program tests.
// The child inherits the test's environment (the TempHome's PLENOR_HOME,
// hives and runtime folder); its standard output and error go to files.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_home.h"

extern char** environ;

namespace plenor::test {

// Waits until pred holds, at most timeoutMs; pred's last answer.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 15000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

class ProgramProcess {
 public:
  // Starts PlenorQEN (or a copy of it at binary) with the parameters;
  // output goes to <outBase>.out/.err.
  ProgramProcess(const std::vector<std::string>& params, std::filesystem::path outBase,
                 const std::string& binary = PLENORQEN_BINARY)
      : out_(outBase.string() + ".out"), err_(outBase.string() + ".err") {
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), params.begin(), params.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool Running() {
    if (pid_ <= 0 || exited_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      Record(status);
      return false;
    }
    return true;
  }
  // The exit code (128 + signal when a signal ended it); -1 when it still
  // runs after timeoutMs.
  int Wait(int timeoutMs = 20000) {
    WaitFor([this] { return !Running(); }, timeoutMs);
    return exited_ ? exitCode_ : -1;
  }
  // Asks the program to end as a service manager or a session would.
  int Terminate(int timeoutMs = 20000) {
    if (Running()) ::kill(pid_, SIGTERM);
    return Wait(timeoutMs);
  }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  void Record(int status) {
    exited_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string out_;
  std::string err_;
  pid_t pid_ = 0;
  bool exited_ = false;
  int exitCode_ = -1;
};

// Runs PlenorQEN to its end; its exit code (-1: it did not end in time).
inline int RunProgram(const std::vector<std::string>& params, const std::filesystem::path& outBase,
                      int timeoutMs = 20000) {
  ProgramProcess program(params, outBase);
  return program.Wait(timeoutMs);
}

}  // namespace plenor::test
