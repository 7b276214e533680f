/*
 * Starts a program with standard input on /dev/null, standard output and error on two pipes, and
 * an environment made of the test's own with extraEnv replacing or adding variables. It drains
 * both pipes until each ends, then reaps the child and folds its status into one exit code.
 */
#include "RunProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace {

// Reads whichever pipe has data until both have ended; reading one to its end first could block
// while the child waits on the other, full pipe.
void ReadBoth(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv) {
  int outPipe[2], errPipe[2];
  // O_CLOEXEC keeps the pipe ends out of the program, while the dup2 copies made in the child stay
  // open across execve.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argStore;
  argStore.push_back(program);
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A variable of extraEnv takes the place of the one of the same name: a program reads the first.
  const auto named = [](const std::string& entry, const std::string& other) {
    const size_t length = entry.find('=');
    // Comparing through the '=' keeps RUN_PROCESS_TEST=x from replacing
    // RUN_PROCESS_TEST_KEPT=kept; an entry without '=' replaces nothing.
    return length != std::string::npos && other.compare(0, length + 1, entry, 0, length + 1) == 0;
  };
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (std::none_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& extra) { return named(extra, entry); }))
      envStore.push_back(entry);
  }
  envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) dup2(nothing, STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    execve(program.c_str(), argv.data(), envp.data());
    // A program that cannot be started reports exit code 127.
    _exit(127);
  }
  // The parent's write ends must close, or the reads never see end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  TProcessResult result;
  ReadBoth(outPipe[0], errPipe[0], result.Out, result.Err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program killed by SIGKILL (9) gives 128 + 9 = 137.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
