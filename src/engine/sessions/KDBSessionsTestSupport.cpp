#include "engine/sessions/KDBSessionsTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "engine/disk/KDBInternalDBDirectAccessFile.h"
#include "engine/disk/KDBPageHeader.h"

namespace {

constexpr const char* KLockTypeNames[KDBLockTypeCount] = {"IS", "S", "SIRW", "XIRW", "RW", "U", "X"};

// Waits the tests do not need: a byte is either free at once or held for the test's length.
const TKDBLockManagerRetries KShortRetries{
    .UnlockTries = 20, .UnlockPauseMs = 5, .TransactionLockTries = 5, .TransactionLockDelayMs = 20};

}  // namespace

std::vector<int32_t> KDBCreateLocksDatabase(const std::string& path, int32_t maxConnections, int tableCount) {
  TKDBDiskDatabaseFiles::CreateDatabase(path, {}, KDBDefaultPageSize, KDBDefaultPageCountInExtent, maxConnections);
  std::recursive_mutex cSect;
  TKDBDiskDatabaseFiles database(cSect, path, {});
  bool multiUser = true, repairNeeded = false;
  const int32_t session = database.ConnectSession(multiUser, repairNeeded);
  std::vector<int32_t> pages;
  for (int table = 0; table < tableCount; ++table)
    pages.push_back(TKDBTableLocksFile(database.PageManager()).CreateFile(maxConnections));
  database.PageManager().ApplyChanges(KDBSystemSessionID);
  database.DisconnectSession(session);
  return pages;
}

const char* KDBLockTypeName(TKDBLockType lockType) { return KLockTypeNames[lockType]; }

TKDBLockType KDBLockTypeByName(const std::string& name) {
  for (int type = 0; type < KDBLockTypeCount; ++type)
    if (name == KLockTypeNames[type]) return static_cast<TKDBLockType>(type);
  throw std::invalid_argument("unknown lock type " + name);
}

// ---- the database in this process ------------------------------------------------------------

TLockingDatabase::TLockingDatabase(const std::string& path, const std::vector<int32_t>& locksFilePages,
                                   int sessionCount, const TKDBDatabaseOpenOptions& options)
    : FFiles(FDatabaseSection, path, options) {
  for (int session = 0; session < sessionCount; ++session) {
    bool multiUser = true, repairNeeded = false;
    FSessions.push_back(FFiles.ConnectSession(multiUser, repairNeeded));
  }
  for (int32_t startPageNo : locksFilePages) {
    FLocksFiles.push_back(std::make_unique<TKDBTableLocksFile>(FFiles.PageManager()));
    FLocksFiles.back()->OpenFile(startPageNo);
  }
  FManager = std::make_unique<TKDBDatabaseTableLockManager>(FFiles.PageManager(), FFiles.MaxSessionCount(), FLockSection);
  FManager->SetRetries(KShortRetries);
}

bool TLockingDatabase::ByteLocked(size_t table, int32_t sessionID, TKDBLockType lockType) {
  TKDBInternalDBDirectAccessFile raw(FFiles.PageManager(), ptTableLocks);
  raw.OpenFile(LocksFile(table).StartPageNo());
  return raw.IsByteLocked(lockType * LocksFile(table).MaxSessionCount() + sessionID);
}

bool TLockingDatabase::FileLocked(size_t table) {
  return FFiles.PageManager().IsPageByteLocked(LocksFile(table).StartPageNo(), 0);
}

// ---- the second process ----------------------------------------------------------------------

TLockingChild::TLockingChild(const std::string& program, const std::string& path,
                             const std::vector<int32_t>& locksFilePages) {
  std::vector<std::string> arguments{program, path};
  for (int32_t page : locksFilePages) arguments.push_back(std::to_string(page));
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  signal(SIGPIPE, SIG_IGN);  // a child that died answers "" instead of ending the test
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
  FOutput = output[0];
  FGreeting = ReadLine();
}

TLockingChild::~TLockingChild() {
  if (FPid > 0) {
    close(std::exchange(FInput, -1));  // the child ends when its input closes
    Wait();
  }
  if (FOutput >= 0) close(FOutput);
}

std::string TLockingChild::Ask(const std::string& command) {
  const std::string line = command + "\n";
  if (FInput < 0 || write(FInput, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
  return ReadLine();
}

void TLockingChild::Kill() {
  kill(FPid, SIGKILL);
  Wait();
}

// One line, waiting at most 30 seconds.
std::string TLockingChild::ReadLine() {
  std::string line;
  char c;
  while (true) {
    pollfd ready{FOutput, POLLIN, 0};
    const int n = poll(&ready, 1, 30000);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || read(FOutput, &c, 1) != 1 || c == '\n') return line;
    line += c;
  }
}

void TLockingChild::Wait() {
  int status = 0;
  while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
  }
  FPid = -1;
  if (FInput >= 0) close(std::exchange(FInput, -1));
}
