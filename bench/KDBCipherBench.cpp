// Enciphered files against plain ones in the same run: writing 4096 pages in one commit and
// reading them back through a page manager with an empty cache, and the key derivation an
// enciphered file costs each time it is opened.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "KDBBenchFolder.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "engine/disk/KDBPageGuard.h"

namespace {

constexpr int32_t KPages = 4096;
constexpr int32_t KSessionID = 0;

std::string PasswordFor(const benchmark::State& state) { return state.range(0) ? "heslo" : ""; }

void Label(benchmark::State& state) { state.SetLabel(state.range(0) ? "enciphered" : "plain"); }

std::unique_ptr<TKDBDiskPageManager> Open(std::recursive_mutex& cSect, const std::string& path,
                                          const std::string& password) {
  auto manager = std::make_unique<TKDBDiskPageManager>(cSect);
  bool multiUser = false, repairNeeded = false, readOnly = false;
  manager->OpenDatabase(path, {password, 0}, multiUser, false, repairNeeded, readOnly);
  return manager;
}

// Adds the pages, each filled with bytes that differ from page to page, and commits them.
void WritePages(TKDBDiskPageManager& manager) {
  for (int32_t i = 0; i < KPages; ++i) {
    TKDBPageGuard page = TKDBPageGuard::Add(manager, KSessionID, ptTableRecord);
    std::memset(page->GetPageData(), i & 0xFF, page->GetPageDataSize());
  }
  manager.ApplyChanges(KSessionID);
}

void BM_WritePages(benchmark::State& state) {
  TBenchFolder folder;
  const std::string path = folder.File("write.kdbpr");
  std::recursive_mutex cSect;
  for (auto _ : state) {
    state.PauseTiming();
    TKDBDiskPageManager manager(cSect);
    manager.CreateAndOpenDatabase(path, {PasswordFor(state), 0});
    state.ResumeTiming();
    WritePages(manager);
    state.PauseTiming();
    manager.CloseDatabase();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * KPages);
  state.SetBytesProcessed(state.iterations() * KPages * KDBDefaultPageSize);
  Label(state);
}
BENCHMARK(BM_WritePages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadPages(benchmark::State& state) {
  TBenchFolder folder;
  const std::string path = folder.File("read.kdbpr");
  std::recursive_mutex cSect;
  {
    TKDBDiskPageManager manager(cSect);
    manager.CreateAndOpenDatabase(path, {PasswordFor(state), 0});
    WritePages(manager);
    manager.CloseDatabase();
  }
  int32_t firstPage = 0;
  {
    auto manager = Open(cSect, path, PasswordFor(state));
    firstPage = manager->GetDBHeader().LastUsedPageNo - KPages + 1;
    manager->CloseDatabase();
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto manager = Open(cSect, path, PasswordFor(state));
    state.ResumeTiming();
    for (int32_t pageNo = firstPage; pageNo < firstPage + KPages; ++pageNo) {
      TKDBPageGuard page = TKDBPageGuard::Get(*manager, KSessionID, pageNo, false, KDBAnyPageType);
      benchmark::DoNotOptimize(page->GetPageData()[0]);
    }
    state.PauseTiming();
    manager->CloseDatabase();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * KPages);
  state.SetBytesProcessed(state.iterations() * KPages * KDBDefaultPageSize);
  Label(state);
}
BENCHMARK(BM_ReadPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Opening and closing the file: for an enciphered one, the key derivation and the password check.
void BM_OpenFile(benchmark::State& state) {
  TBenchFolder folder;
  const std::string path = folder.File("open.kdbpr");
  std::recursive_mutex cSect;
  {
    TKDBDiskPageManager manager(cSect);
    manager.CreateAndOpenDatabase(path, {PasswordFor(state), 0});
    manager.CloseDatabase();
  }
  for (auto _ : state) Open(cSect, path, PasswordFor(state))->CloseDatabase();
  Label(state);
}
BENCHMARK(BM_OpenFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
