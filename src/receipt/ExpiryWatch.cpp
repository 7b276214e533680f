/*
 * Keeps the label below the receipt grid current across days. The constructor takes the whole day
 * from LhutnikToday and starts a half-minute timer. Each tick compares the day with FToday. When
 * the day has changed, Refresh counts again on the new day and then DayChanged runs. A count that
 * throws shows a fixed line with the error in the tooltip.
 */
#include "receipt/ExpiryWatch.h"

#include <cmath>
#include <exception>

#include "receipt/ExpiryReport.h"
#include "receipt/ExpiryState.h"
#include "receipt/ReceiptEnvironment.h"

namespace {

// The floor drops the hours, so the day changes only at midnight and not within a day.
int32_t CurrentDay() { return static_cast<int32_t>(std::floor(LhutnikToday())); }

}  // namespace

TExpiryWatch::TExpiryWatch(QLabel& label, std::filesystem::path databaseFile, std::function<TKDBPassword()> password,
                           QObject* parent)
    : QObject(parent),
      FLabel(label),
      FDatabaseFile(std::move(databaseFile)),
      FPassword(std::move(password)),
      FToday(CurrentDay()) {
  FDayTimer.setInterval(30 * 1000);
  connect(&FDayTimer, &QTimer::timeout, this, [this] { CheckDay(); });
  FDayTimer.start();
}

void TExpiryWatch::Refresh() {
  FToday = CurrentDay();
  try {
    // The password is asked for on each count, so a password the window changes later is used.
    FLabel.setText(QString::fromStdString(ExpiryCountsText(CountExpiring(FDatabaseFile, FToday, KExpiryLabelDays, FPassword()),
                                                           KExpiryLabelDays)));
    // Clears any error tooltip left by an earlier failed count.
    FLabel.setToolTip({});
  } catch (const std::exception& error) {
    FLabel.setText(QStringLiteral("Lhůty nelze spočítat"));
    FLabel.setToolTip(QString::fromUtf8(error.what()));
  }
}

void TExpiryWatch::CheckDay() {
  // Refresh sets FToday to the new day, so DayChanged runs once for each change and not on every
  // tick after it.
  if (CurrentDay() == FToday) return;
  Refresh();
  if (DayChanged) DayChanged();
}
