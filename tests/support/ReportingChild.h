#pragma once
// A helper program started by a test: it reports one line on standard output, then waits for
// its standard input to close (Finish) or to be killed (Kill). Multi-process tests use it to
// hold a file, a lock or a connection in a real second process.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class TReportingChild {
 public:
  // arguments[0] is the program.
  explicit TReportingChild(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    FPid = fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    FInput = input[1];
    FReport = ReadLine(output[0]);
    close(output[0]);
  }
  ~TReportingChild() {
    if (FPid > 0) Kill();
  }
  TReportingChild(const TReportingChild&) = delete;
  TReportingChild& operator=(const TReportingChild&) = delete;

  // The one line the child reported; "" when it ended first.
  const std::string& Report() const { return FReport; }
  // Lets the child end; answers its exit status.
  int Finish() {
    close(std::exchange(FInput, -1));
    return Wait();
  }
  // Ends the child with SIGKILL and waits for it.
  void Kill() {
    kill(FPid, SIGKILL);
    Wait();
  }

 private:
  // One line, waiting at most 30 seconds.
  static std::string ReadLine(int handle) {
    std::string line;
    char c;
    while (true) {
      pollfd ready{handle, POLLIN, 0};
      const int n = poll(&ready, 1, 30000);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || read(handle, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }

  int Wait() {
    int status = 0;
    while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
    if (FInput >= 0) close(std::exchange(FInput, -1));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t FPid = -1;
  int FInput = -1;
  std::string FReport;
};
