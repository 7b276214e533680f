/*
 * Keeps two process-wide settings in function-local statics, where an empty path or a null
 * function means the default. The getters then fall back to the folder DataFolderRule.h chooses,
 * or to Date().
 */
#include "receipt/ReceiptEnvironment.h"

#include "receipt/DataFolderRule.h"

namespace {

std::filesystem::path& DataFolderSetting() {
  static std::filesystem::path folder;
  return folder;
}

std::function<TDateTime()>& TodaySetting() {
  static std::function<TDateTime()> today;
  return today;
}

}  // namespace

std::filesystem::path LhutnikDataFolder() {
  const std::filesystem::path& folder = DataFolderSetting();
  return folder.empty() ? ChooseDataFolder(CurrentDataFolderPlaces()) : folder;
}

std::string LhutnikDataFolderAsShown() { return FolderAsShown(LhutnikDataFolder(), CurrentDataFolderPlaces().Home); }

void SetLhutnikDataFolder(const std::filesystem::path& folder) { DataFolderSetting() = folder; }

void WorkInLhutnikFolder(const std::filesystem::path& folder) {
  // The current directory changes first; if that raises, the data folder setting stays as it was.
  std::filesystem::current_path(folder);
  SetLhutnikDataFolder(folder / "database");
}

TDateTime LhutnikToday() {
  const auto& today = TodaySetting();
  return today ? today() : Date();
}

void SetLhutnikToday(std::function<TDateTime()> today) { TodaySetting() = std::move(today); }
