/*
 * Tests the barcode picture by grabbing it as an image. Bars are read back into modules from one
 * pixel row and compared with Ean13Modules; a cross is recognised by a red centre and no black
 * pixels; the data-aware picture is checked against the records of TReceiptTest's table.
 */
#include "platform/ui/BarcodePicture.h"

#include <gtest/gtest.h>

#include <QImage>

#include "UiTestSupport.h"
#include "platform/data/DataSource.h"
#include "platform/data/DataTestFixture.h"
#include "platform/ui/Ean13.h"

namespace {

// RGB32, so pixel() yields plain RGB values whatever format the grab had.
QImage Picture(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool IsBlack(QRgb pixel) { return qRed(pixel) < 64 && qGreen(pixel) < 64 && qBlue(pixel) < 64; }

// Reads the 95 modules back from one pixel row through the bars: from the first to the last
// black pixel, sampled at each module's middle.
std::string ModulesInRow(const QImage& image, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    if (IsBlack(image.pixel(x, y))) {
      if (first < 0) first = x;
      last = x;
    }
  if (first < 0) return {};
  // EAN-13 guards begin and end with a bar, so the first and last black pixels bound all 95
  // modules. At width 240 the span is 190 px, one module is 2.0 px, and module m is sampled at
  // first + 2m + 1.
  const double moduleWidth = (last - first + 1) / 95.0;
  std::string modules;
  for (int m = 0; m < 95; ++m) modules += IsBlack(image.pixel(first + static_cast<int>((m + 0.5) * moduleWidth), y)) ? '1' : '0';
  return modules;
}

}  // namespace

TEST(BarcodePictureTest, DrawsTheCompletedCode) {
  TBarcodePicture picture;
  picture.resize(240, 90);
  // Twelve digits; completion appends the check digit 7.
  picture.SetBarCode(QStringLiteral("590123412345"));
  EXPECT_EQ(picture.BarCode(), QStringLiteral("5901234123457"));
  EXPECT_FALSE(picture.isHidden());
  const QImage image = Picture(picture);
  // A quarter of the height lies above the digits' line, so the row crosses bars only.
  EXPECT_EQ(ModulesInRow(image, image.height() / 4), *Ean13Modules("5901234123457"));
}

TEST(BarcodePictureTest, CodeThatCannotBeDrawnShowsARedCross) {
  // Five digits, a letter, fourteen digits: none completes to 13 digits, yet none completes to
  // empty, so each picture stays visible.
  for (const char* code : {"12345", "59012341234X", "97712101070015"}) {
    TBarcodePicture picture;
    picture.resize(200, 80);
    picture.SetBarCode(QString::fromLatin1(code));
    EXPECT_FALSE(picture.CanDraw()) << code;
    EXPECT_FALSE(picture.isHidden());
    const QImage image = Picture(picture);
    // The centre is where the cross's two diagonals meet.
    const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    EXPECT_GT(qRed(centre), 200) << code;
    EXPECT_LT(qGreen(centre), 60) << code;
    EXPECT_EQ(ModulesInRow(image, image.height() / 4), "") << code;  // no bars at all
  }
}

TEST(BarcodePictureTest, EmptyCodeHidesThePicture) {
  TBarcodePicture picture;
  picture.SetBarCode(QStringLiteral("9771210107001"));
  EXPECT_FALSE(picture.isHidden());
  picture.SetBarCode(QString());
  EXPECT_TRUE(picture.isHidden());
}

class DBBarcodePictureTest : public TReceiptTest {};

TEST_F(DBBarcodePictureTest, FollowsTheFieldOfTheCurrentRecord) {
  TDataSource source(&Table);
  TDBBarcodePicture picture;
  picture.SetDataField("EAN");
  picture.SetDataSource(&source);
  EXPECT_EQ(picture.BarCode(), QStringLiteral("8590000000015"));  // stored "8590000000011", check digit corrected
  Table.Next();
  EXPECT_EQ(picture.BarCode(), QStringLiteral("8590000000022"));
  Table.Edit();
  // Twelve digits, completed with the check digit 1.
  Table.FieldByName("EAN").SetAsString("977121010700");
  EXPECT_EQ(picture.BarCode(), QStringLiteral("9771210107001"));
  // A cleared field gives empty text, an empty code, and a hidden picture.
  Table.FieldByName("EAN").Clear();
  EXPECT_TRUE(picture.isHidden());
  // Cancel brings the stored record back, and it is shown again.
  Table.Cancel();
  EXPECT_EQ(picture.BarCode(), QStringLiteral("8590000000022"));
  EXPECT_FALSE(picture.isHidden());
}
