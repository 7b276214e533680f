/*
 * Checks that done belongs to one index, that marking a line changes only that line's pixels and
 * unmarking restores them exactly, and that an index past the end throws.
 */
#include "platform/ui/ChecklistLabel.h"

#include <gtest/gtest.h>

#include <QImage>

#include "UiTestSupport.h"

TEST(ChecklistLabelTest, LinesTurnDoneByIndexAndLookDifferent) {
  TChecklistLabel label;
  label.SetLines({QStringLiteral("EAN nebo reg. číslo"), QStringLiteral("Číslo faktury"), QStringLiteral("Název produktu")});
  label.resize(label.sizeHint());
  ASSERT_EQ(label.Count(), 3);
  EXPECT_FALSE(label.Done(1));
  // Grabs only one line's rectangle; the images compare pixel by pixel.
  const auto lineImage = [&](int index) { return label.grab(label.LineRect(index)).toImage(); };
  const QImage line0 = lineImage(0), line1 = lineImage(1);

  label.SetDone(1, true);
  EXPECT_TRUE(label.Done(1));
  EXPECT_FALSE(label.Done(0));
  EXPECT_NE(lineImage(1), line1);
  EXPECT_EQ(lineImage(0), line0);

  label.SetDone(1, false);
  EXPECT_EQ(lineImage(1), line1);
  // Index 3 is one past the three lines.
  EXPECT_THROW(label.SetDone(3, true), std::out_of_range);
}
