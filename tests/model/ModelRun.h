#pragma once
// One run of the model test: random steps on the model's table through the interface programs
// use, each followed by a comparison of the whole table with the model and a run of kdb check.
// The seed decides every step (the second process's rows and the write it is stopped after
// too), so that a run that fails can be replayed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ModelCheck.h"
#include "engine/disk/KDBFaultFileSystem.h"

struct TModelOptions {
  uint32_t Seed = 1;
  int64_t Steps = 0;     // 0: no limit on the steps
  int64_t Seconds = 0;   // 0: no limit on the time
  std::string Folder;    // where the database file goes
  std::string KdbTool;   // the kdb program
  std::string Child;     // the second process (kdb_model_child)
  bool Trace = false;    // prints each step as it is done
};

class TModelRun {
 public:
  explicit TModelRun(const TModelOptions& options);
  ~TModelRun();
  // Runs the steps; raises TModelFault (or the engine's error) at the first difference, with
  // StepsRun() telling which step it was.
  void Run();
  int64_t StepsRun() const { return FStep; }
  const std::string& LastStep() const { return FLastStep; }

 private:
  void Step();
  void Insert();
  void FailingInsert();
  void Update();
  void Delete();
  void Filter();
  void Transaction();
  void Reopen();
  void OtherProcess();
  void KilledProcess();
  void CheckEverything();

  void Open(bool multiUser);
  void Close();
  // The row of the model picked at random; nullopt when the model is empty.
  std::optional<int32_t> AnyKey();
  std::string FreshCode() { return "c" + std::to_string(FNextCode++); }
  // Whether another row than key has the code or the K of row.
  bool Collides(const TModelRow& row, std::optional<int32_t> key) const;
  // A cursor's change in the autocommit or transaction state of now; raises a difference.
  void ExpectRefusal(int32_t code, bool refused, const std::string& what);
  // Rows the second process inserted, found in the table: adopted into the model (their Ids
  // read back).
  int32_t AdoptChildRows(uint32_t seed, int32_t first, int32_t count, bool allOrNone);
  void RunKdbCheck();

  TModelOptions FOptions;
  std::string FPath;
  TModelRandom FRandom;
  // The disk under this process's session: it fails reads when a step asks it to.
  TKDBFaultFileSystem FFaults;
  std::unique_ptr<TCursorTestDatabase> FDatabase;
  std::unique_ptr<TKDBLocalCursor> FCursor;
  bool FMultiUser = true;
  TModelRows FModel;
  std::optional<TModelRows> FBeforeTransaction;
  int64_t FHighestId = 0;
  int64_t FHighestIdBeforeTransaction = 0;
  int32_t FNextKey = 1;
  int64_t FNextCode = 1;
  int64_t FStep = 0;
  std::string FLastStep;
};
