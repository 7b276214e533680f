// The second process of the model test: it opens the model's table as a program does and
// inserts rows the parent can foresee (the random rows of a seed, keys from FIRST on, codes
// "xKEY"), each row committed by itself or all in one transaction. The process can be stopped
// by SIGKILL right after a chosen write to the file, so that the parent finds what a killed
// program leaves.
//
//   kdb_model_child PATH multi|single SEED FIRST COUNT each|one STOP
//     STOP: 0 runs to the end; N > 0 stops the process right after its N-th write to the file
//     from the moment its session is connected.
//   Prints "ready" once connected and "done" after the last row is committed; an error prints
//   "error TEXT" and exits 1.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "ModelCursor.h"
#include "engine/cursors/KDBCursorTestSupport.h"
#include "engine/disk/KDBFaultFileSystem.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void InsertRows(TCursorTestDatabase& database, uint32_t seed, int32_t first, int32_t count, bool oneTransaction) {
  auto cursor = database.Open(KModelTable);
  TModelRandom random(seed);
  if (oneTransaction) database.Session.StartTransaction();
  for (int32_t key = first; key < first + count; ++key) {
    TModelRow row = random.Row(key, "x" + std::to_string(key));
    if (const int32_t code = ModelInsert(*cursor, row); code != 0)
      throw std::runtime_error("row K=" + std::to_string(key) + " refused with code " + std::to_string(code) + ": " +
                               cursor->FErrorMessage);
  }
  if (oneTransaction) database.Session.Commit(false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    Say("error usage: kdb_model_child PATH multi|single SEED FIRST COUNT each|one STOP");
    return 2;
  }
  try {
    TKDBFaultFileSystem files;
    TCursorTestDatabase database(argv[1], std::string(argv[2]) == "multi", false, {}, &files);
    if (const long stop = std::atol(argv[7]); stop > 0) files.StopAfterWrite(files.Count(fcWrite) + stop);
    Say("ready");
    InsertRows(database, static_cast<uint32_t>(std::atol(argv[3])), std::atoi(argv[4]), std::atoi(argv[5]),
               std::string(argv[6]) == "one");
    files.Disarm();
  } catch (const std::exception& e) {
    Say(std::string("error ") + e.what());
    return 1;
  }
  Say("done");
  return 0;
}
