// The database-image fuzz target without libFuzzer: replays the seed images of a folder and a
// fixed number of deterministic mutations of each (the same ones on every run), each with an
// alarm. A finding (an exception other than the engine's, a sanitizer report, an input that
// runs longer than the alarm) ends the run with exit 1 and the input written beside the scratch
// folder, to be replayed alone:
//
//   image_fuzz_replay SEEDS MUTATIONS ENCIPHERED_MUTATIONS [SECONDS_PER_INPUT]
//   image_fuzz_replay --one FILE
//
// An enciphered seed (its name begins with "enciphered") gets fewer mutations: each opening of
// it derives the key anew, which is slow on purpose, and its enciphered pages are refused as
// soon as one bit of them changes.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "DatabaseImageFuzz.h"

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#define IMAGE_FUZZ_ASAN 1
#endif

namespace {

namespace fs = std::filesystem;

// Where the pages of a file begin and how large they are, as the seeds are made (4096 bytes).
constexpr size_t KFirstPageOffset = 380;
constexpr size_t KPageSize = 4096;

using TImage = std::vector<uint8_t>;

TImage ReadImage(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return TImage(std::istreambuf_iterator<char>(in), {});
}

// What is being run now, for the alarm and the sanitizer's last words: the input is saved to
// GFindingFile and its name told. Set before each input; the handlers only write.
TImage GCurrent;
std::string GCurrentName;
std::string GFindingFile;

void SaveCurrent() {
  if (FILE* out = std::fopen(GFindingFile.c_str(), "wb")) {
    std::fwrite(GCurrent.data(), 1, GCurrent.size(), out);
    std::fclose(out);
  }
  const std::string text = "image fuzz finding: " + GCurrentName + "; the input is saved as " + GFindingFile +
                           " (replay it with --one)\n";
  (void)!write(STDERR_FILENO, text.data(), text.size());
}

void OnAlarm(int) {
  const char text[] = "image fuzz finding: the input ran longer than its alarm (a hang)\n";
  (void)!write(STDERR_FILENO, text, sizeof text - 1);
  SaveCurrent();
  _exit(1);
}

// The values a damaged field is most likely to hold: the edges of its type and small counts.
constexpr std::array<int64_t, 12> KEdgeValues = {0, 1, -1, 2, 127, 128, 255, 0x7FFF, 0xFFFF, 0x7FFFFFFF, -0x80000000LL,
                                                  4096};

// One damage, chosen by the generator: a bit flipped anywhere, an edge value written into a
// field of a page (1, 2, 4 or 8 bytes), a page copied over another, or the file cut at a page.
void Mutate(TImage& image, std::mt19937_64& random) {
  if (image.size() <= KFirstPageOffset + KPageSize) return;
  const size_t pages = (image.size() - KFirstPageOffset) / KPageSize;
  const auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  switch (below(8)) {
    case 0: {
      image[below(image.size())] ^= static_cast<uint8_t>(1u << below(8));
      break;
    }
    case 1: {
      const size_t from = KFirstPageOffset + below(pages) * KPageSize;
      const size_t to = KFirstPageOffset + below(pages) * KPageSize;
      std::copy_n(image.begin() + static_cast<ptrdiff_t>(from), KPageSize, image.begin() + static_cast<ptrdiff_t>(to));
      break;
    }
    case 2: {
      image.resize(KFirstPageOffset + below(pages) * KPageSize);
      break;
    }
    default: {
      const size_t width = size_t{1} << below(4);
      // Mostly the header and the first fields of a page's data, where its sizes, counts and links are.
      const size_t within = below(2) == 0 ? below(96) : below(KPageSize - width);
      const size_t at = KFirstPageOffset + below(pages) * KPageSize + within;
      const int64_t value = KEdgeValues[below(KEdgeValues.size())] + static_cast<int64_t>(below(3)) - 1;
      for (size_t i = 0; i < width && at + i < image.size(); ++i) image[at + i] = static_cast<uint8_t>(uint64_t(value) >> (8 * i));
      break;
    }
  }
}

void RunOne(const TImage& image, const std::string& name, const fs::path& scratch, unsigned seconds) {
  GCurrent = image;
  GCurrentName = name;
  alarm(seconds);
  try {
    FuzzDatabaseImage(GCurrent, scratch);
  } catch (const std::exception& error) {
    std::cerr << "image fuzz finding: " << error.what() << "\n";
    SaveCurrent();
    std::exit(1);
  }
  alarm(0);
}

struct TReplayCounts {
  long Mutations;
  long EncipheredMutations;
  unsigned Seconds;
};

int Replay(const fs::path& seeds, const TReplayCounts& counts, const fs::path& scratch) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(seeds))
    if (entry.path().extension() == ".dbpr") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::cerr << "image_fuzz_replay: no .dbpr seed in " << seeds << "\n";
    return 2;
  }
  long runs = 0;
  for (const fs::path& file : files) {
    const TImage seed = ReadImage(file);
    const long mutations =
        file.filename().string().starts_with("enciphered") ? counts.EncipheredMutations : counts.Mutations;
    RunOne(seed, file.filename().string() + " as it is", scratch, counts.Seconds);
    std::mt19937_64 random(0x4C68757474);  // the same mutations on every run
    for (long m = 0; m < mutations; ++m) {
      TImage image = seed;
      const long damages = 1 + static_cast<long>(random() % 3);
      for (long d = 0; d < damages; ++d) Mutate(image, random);
      RunOne(image, file.filename().string() + " mutation " + std::to_string(m), scratch, counts.Seconds);
    }
    runs += 1 + mutations;
  }
  std::cout << "image_fuzz_replay: " << runs << " inputs from " << files.size() << " seeds, no finding\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path scratch = fs::temp_directory_path();
  GFindingFile = (scratch / ("image-fuzz-finding-" + std::to_string(getpid()) + ".dbpr")).string();
  signal(SIGALRM, OnAlarm);
#ifdef IMAGE_FUZZ_ASAN
  __asan_set_death_callback(SaveCurrent);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--one") {
    RunOne(ReadImage(args[1]), args[1], scratch, 60);
    std::cout << "image_fuzz_replay: " << args[1] << ": no finding\n";
    return 0;
  }
  if (args.size() != 3 && args.size() != 4) {
    std::cerr << "usage: image_fuzz_replay SEEDS MUTATIONS ENCIPHERED_MUTATIONS [SECONDS_PER_INPUT] | --one FILE\n";
    return 2;
  }
  const TReplayCounts counts{std::atol(args[1].c_str()), std::atol(args[2].c_str()),
                             args.size() == 4 ? static_cast<unsigned>(std::atoi(args[3].c_str())) : 10};
  return Replay(args[0], counts, scratch);
}
