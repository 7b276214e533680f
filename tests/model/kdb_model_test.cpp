// The model test: random steps on a table through the interface programs use, the whole table
// compared with an in-memory model after each, kdb check run on the file (see ModelRun.h).
//
//   kdb_model_test [--seed N] [--steps N] [--seconds N] [--kdb PATH] [--child PATH] [--trace]
//     Without --steps and --seconds it runs 200 steps. A failure prints the seed, the step and
//     what differs, and the command that replays it; the exit status is then 1. --trace prints
//     each step.

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "ModelRun.h"
#include "TestFolder.h"
#include "engine/base/KDBException.h"

namespace {

bool ParseOptions(int argc, char** argv, TModelOptions& options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--trace") {
      options.Trace = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[i + 1];
    if (name == "--seed") options.Seed = static_cast<uint32_t>(std::stoul(value));
    else if (name == "--steps") options.Steps = std::stoll(value);
    else if (name == "--seconds") options.Seconds = std::stoll(value);
    else if (name == "--kdb") options.KdbTool = value;
    else if (name == "--child") options.Child = value;
    else return false;
  }
  if (options.Steps == 0 && options.Seconds == 0) options.Steps = 200;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TModelOptions options;
  options.KdbTool = KDB_TOOL_PATH;
  options.Child = KDB_MODEL_CHILD;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << "usage: kdb_model_test [--seed N] [--steps N] [--seconds N] [--kdb PATH] [--child PATH] [--trace]\n";
    return 2;
  }
  TTestFolder folder;
  options.Folder = folder.Path();
  TModelRun run(options);
  try {
    run.Run();
  } catch (const std::exception& e) {
    std::cout << "model test: seed " << options.Seed << " fails at step " << run.StepsRun() << " (" << run.LastStep()
              << "):\n  " << e.what() << "\nreplay: " << argv[0] << " --seed " << options.Seed << " --steps "
              << run.StepsRun() << "\n";
    return 1;
  }
  std::cout << "model test: seed " << options.Seed << ", " << run.StepsRun() << " steps, the table equals the model\n";
  return 0;
}
