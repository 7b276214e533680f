#include "OSTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace {

// Reads one line from the child, waiting at most 20 seconds; "" when the child ended first.
std::string ReadLine(int handle) {
  std::string line;
  char c;
  while (true) {
    pollfd ready{handle, POLLIN, 0};
    const int n = poll(&ready, 1, 20000);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || read(handle, &c, 1) != 1 || c == '\n') return line;
    line += c;
  }
}

std::vector<std::string> ChildArguments(const std::string& path, TFileAccess access, TFileShare share,
                                        const std::string& action, int64_t offset) {
  std::vector<std::string> arguments{OS_TEST_CHILD, path, access == faReadWrite ? "rw" : "r",
                                     share == fsExclusive ? "x" : share == fsDenyWrite ? "w" : "n"};
  if (!action.empty()) {
    arguments.push_back(action);
    arguments.push_back(std::to_string(offset));
  }
  return arguments;
}

}  // namespace

TChildProcess::TChildProcess(const std::string& path, TFileAccess access, TFileShare share,
                             const std::string& action, int64_t offset) {
  std::vector<std::string> arguments = ChildArguments(path, access, share, action, offset);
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
  FOutcome = ReadLine(output[0]);
  close(output[0]);
}

TChildProcess::~TChildProcess() {
  if (FPid > 0) Kill();
}

int TChildProcess::Finish() {
  close(FInput);
  FInput = -1;
  return Wait();
}

void TChildProcess::Kill() {
  kill(FPid, SIGKILL);
  Wait();
}

int TChildProcess::Wait() {
  int status = 0;
  while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
  }
  FPid = -1;
  if (FInput >= 0) close(std::exchange(FInput, -1));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ChildOutcome(const std::string& path, TFileAccess access, TFileShare share, const std::string& action,
                         int64_t offset) {
  TChildProcess child(path, access, share, action, offset);
  child.Finish();
  return child.Outcome();
}
