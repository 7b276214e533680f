#pragma once
// A program run on a pseudo-terminal of its own, as a person runs it in a terminal window: its
// standard input, output and error are the terminal, which is its controlling terminal. The test
// reads the screen, types and presses keys, and keeps the terminal open as a shell does, so that
// its settings can still be seen after the program ended.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <utmp.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

class TTerminalChild {
 public:
  // arguments[0] is the program; extraEnv ("NAME=value") is added to the environment.
  explicit TTerminalChild(std::vector<std::string> arguments, const std::vector<std::string>& extraEnv = {}) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (openpty(&FMaster, &FTerminal, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    FPid = fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      close(FMaster);
      if (login_tty(FTerminal) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~TTerminalChild() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      Wait(0);
    }
    close(FMaster);
    close(FTerminal);
  }
  TTerminalChild(const TTerminalChild&) = delete;
  TTerminalChild& operator=(const TTerminalChild&) = delete;

  // Reads the screen until it shows text (after what earlier waits consumed); false when it did
  // not within timeoutMs or the program ended first.
  bool WaitFor(const std::string& text, int timeoutMs = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      if (const size_t at = FScreen.find(text, FSeen); at != std::string::npos) {
        FSeen = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
  }
  // Types text; "\n" is the Enter key, "\x03" Ctrl+C, "\x04" Ctrl+D.
  void Type(const std::string& text) { (void)!write(FMaster, text.data(), text.size()); }
  // Whether the terminal echoes what is typed now.
  bool Echoes() const {
    struct termios settings {};
    if (tcgetattr(FTerminal, &settings) != 0) throw std::runtime_error("tcgetattr failed");
    return (settings.c_lflag & ECHO) != 0;
  }
  // Reads the screen until the program ends; answers its exit status, or 128 + the number of the
  // signal that ended it. A program still running after timeoutMs is killed.
  int Finish(int timeoutMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Ended()) {
      if (std::chrono::steady_clock::now() > deadline) kill(FPid, SIGKILL);
      ReadSome(20);
    }
    while (ReadSome(0)) {
    }
    return FExitStatus;
  }
  // Ends the program with SIGKILL, as a crash would, and waits for it.
  void Kill() {
    if (FPid > 0) kill(FPid, SIGKILL);
    Finish();
  }
  // Everything the program showed, including the echo of what was typed.
  const std::string& Screen() const { return FScreen; }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd ready{FMaster, POLLIN, 0};
    int n = 0;
    while ((n = poll(&ready, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
    char buffer[512];
    const ssize_t count = read(FMaster, buffer, sizeof buffer);
    if (count <= 0) return false;
    FScreen.append(buffer, static_cast<size_t>(count));
    return true;
  }
  // Whether the program has ended; its exit status is then kept.
  bool Ended() { return FPid < 0 || Wait(WNOHANG); }
  bool Wait(int options) {
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(FPid, &status, options)) < 0 && errno == EINTR) {
    }
    if (ended != FPid) return false;
    FPid = -1;
    FExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  pid_t FPid = -1;
  int FExitStatus = -1;
  int FMaster = -1;
  int FTerminal = -1;
  std::string FScreen;
  size_t FSeen = 0;
};
