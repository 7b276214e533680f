#pragma once
// A child process the test talks to line by line: each command goes to its standard input, each
// answer comes back as one line of its standard output.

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

class TConversingChild {
 public:
  // arguments[0] is the program.
  explicit TConversingChild(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    signal(SIGPIPE, SIG_IGN);  // a child that died answers "" instead of ending the test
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
    FOutput = output[0];
  }
  ~TConversingChild() {
    if (FPid > 0) Kill();
    StopListening();
  }
  TConversingChild(const TConversingChild&) = delete;
  TConversingChild& operator=(const TConversingChild&) = delete;

  // Sends a command without waiting for its answer; a child that is gone loses it (and answers "").
  void Send(const std::string& command) {
    const std::string line = command + "\n";
    if (FInput >= 0) (void)!write(FInput, line.data(), line.size());
  }
  // The next line the child prints; "" when none came within timeoutMs or the child ended.
  std::string Answer(int timeoutMs = 60000) {
    while (true) {
      const size_t end = FPending.find('\n');
      if (end != std::string::npos) {
        std::string line = FPending.substr(0, end);
        FPending.erase(0, end + 1);
        return line;
      }
      pollfd ready{FOutput, POLLIN, 0};
      const int n = poll(&ready, 1, timeoutMs);
      if (n < 0 && errno == EINTR) continue;
      char buffer[256];
      const ssize_t count = n > 0 ? read(FOutput, buffer, sizeof buffer) : 0;
      if (count <= 0) return "";
      FPending.append(buffer, static_cast<size_t>(count));
    }
  }
  std::string Ask(const std::string& command) {
    Send(command);
    return Answer();
  }
  // Lets the child end; answers its exit status.
  int Finish() {
    close(std::exchange(FInput, -1));
    return Wait();
  }
  // Nothing the child prints from now on is read.
  void StopListening() {
    if (FOutput >= 0) close(std::exchange(FOutput, -1));
  }
  // Ends the child with SIGKILL, as a crash would, and waits for it.
  void Kill() {
    kill(FPid, SIGKILL);
    Wait();
  }

 private:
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
  int FOutput = -1;
  std::string FPending;
};
