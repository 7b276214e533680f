#include "engine/api/KDBHiddenInput.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <iostream>

#include "platform/os/OSError.h"

namespace {

constexpr std::array KStopSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The terminal's settings before echo went off and the signal actions before ours: what a stop
// signal must put back; the settings without echo and the prompt: what a continued program
// sets and shows again. Written only while no handler of ours is installed.
struct termios SavedTerminal;
struct termios HiddenTerminal;
std::string_view Prompt;
std::array<struct sigaction, KStopSignals.size()> PreviousActions;
struct sigaction PreviousSuspendAction;

// Puts the terminal back, then lets the signal do what it did before (by default: end the
// program). The signal is blocked while this runs and is delivered again when it returns.
void RestoreTerminalAndStop(int signalNumber) {
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  (void)!write(STDERR_FILENO, "\n", 1);
  for (size_t i = 0; i < KStopSignals.size(); ++i)
    if (KStopSignals[i] == signalNumber) sigaction(signalNumber, &PreviousActions[i], nullptr);
  raise(signalNumber);
}

void InstallSuspendHandler();

// Ctrl+Z: the shell the program is suspended to gets the terminal as it was, echo included;
// once continued (fg), the echo is off again and the prompt shows anew. Runs with SIGTSTP
// blocked; the suspension happens when it is unblocked here.
void SuspendWithTerminalRestored(int) {
  const int savedErrno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
  (void)!write(STDERR_FILENO, "\n", 1);
  signal(SIGTSTP, SIG_DFL);
  sigset_t suspend;
  sigemptyset(&suspend);
  sigaddset(&suspend, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
  // Continued (fg).
  InstallSuspendHandler();
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &HiddenTerminal);
  (void)!write(STDERR_FILENO, Prompt.data(), Prompt.size());
  errno = savedErrno;
}

// A program whose suspension is ignored or handled by someone else is left as it is.
void InstallSuspendHandler() {
  struct sigaction action {};
  action.sa_handler = SuspendWithTerminalRestored;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

// Echo off for its lifetime. A newline is still echoed, so the cursor leaves the prompt's line.
class TEchoOff {
 public:
  explicit TEchoOff(std::string_view prompt) {
    if (tcgetattr(STDIN_FILENO, &SavedTerminal) != 0) throw EOSError("read the settings of the terminal", errno);
    Prompt = prompt;
    HiddenTerminal = SavedTerminal;
    HiddenTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    HiddenTerminal.c_lflag |= ECHONL;
    InstallStopHandlers();
    // What was typed ahead, before echo went off, is on the screen: it is dropped, not taken.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &HiddenTerminal) != 0) {
      const int error = errno;
      RestoreStopHandlers();
      throw EOSError("switch off the echo of the terminal", error);
    }
  }
  ~TEchoOff() {
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
    RestoreStopHandlers();
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

 private:
  // A signal the program ignores stays ignored: it cannot stop the reading.
  static void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = RestoreTerminalAndStop;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < KStopSignals.size(); ++i) {
      sigaction(KStopSignals[i], nullptr, &PreviousActions[i]);
      if (PreviousActions[i].sa_handler != SIG_IGN) sigaction(KStopSignals[i], &action, nullptr);
    }
    sigaction(SIGTSTP, nullptr, &PreviousSuspendAction);
    if (PreviousSuspendAction.sa_handler == SIG_DFL) InstallSuspendHandler();
  }
  static void RestoreStopHandlers() {
    for (size_t i = 0; i < KStopSignals.size(); ++i) sigaction(KStopSignals[i], &PreviousActions[i], nullptr);
    sigaction(SIGTSTP, &PreviousSuspendAction, nullptr);
  }
};

}  // namespace

bool KDBInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }

std::optional<std::string> KDBReadHiddenLine(std::string_view prompt) {
  std::string line;
  bool complete = false;
  {
    TEchoOff echoOff(prompt);
    // The prompt shows only once the echo is off: what is typed after it is never on the screen.
    std::cerr << prompt << std::flush;
    complete = static_cast<bool>(std::getline(std::cin, line));
  }
  if (!complete) {
    std::cerr << "\n";
    return std::nullopt;
  }
  return line;
}
