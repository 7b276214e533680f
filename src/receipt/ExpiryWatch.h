#pragma once
// The line of counts below the receipt grid ("Prošlé: N · Upozornění: M · Do 7 dní: K") and the
// day the window's colours stand on. The counts are the report's over the whole receipt table
// of the file, whatever the grid's filter shows. A shop's window stays open for days: the day
// is looked at every half minute, and when it has moved on the counts are read again and
// DayChanged runs (the grid repaints its colours).

#include <QLabel>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "engine/disk/KDBDiskPageManager.h"

// The days ahead the line counts.
inline constexpr int32_t KExpiryLabelDays = 7;

class TExpiryWatch : public QObject {
 public:
  // Today is taken from LhutnikToday; Password gives the password the window opened the file
  // with, at the time of each count.
  TExpiryWatch(QLabel& label, std::filesystem::path databaseFile, std::function<TKDBPassword()> password,
               QObject* parent);

  int32_t Today() const { return FToday; }
  // Reads the counts again on today's date; a file that cannot be read shows in the line.
  void Refresh();
  // Runs when the day has moved on, after the counts.
  std::function<void()> DayChanged;
  // Fires the look at the day.
  QTimer& DayTimer() { return FDayTimer; }

 private:
  void CheckDay();

  QLabel& FLabel;
  const std::filesystem::path FDatabaseFile;
  const std::function<TKDBPassword()> FPassword;
  int32_t FToday;
  QTimer FDayTimer;
};
