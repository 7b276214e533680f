/*
 * Paints an EAN-13 barcode in a widget. SetBarCode stores the completed code and shows or hides
 * the widget; each paint asks Ean13Modules for the 95-module pattern and then draws either bars
 * sized in whole pixels with the digits beneath, or a red cross. TDBBarcodePicture feeds a field's
 * text into SetBarCode through a display-only TControlDataLink.
 */
#include "platform/ui/BarcodePicture.h"

#include <QPainter>

#include "platform/data/Fields.h"
#include "platform/ui/Ean13.h"

namespace {

// Modules of the whole picture: a quiet zone of 11 modules on the left (the first digit is
// printed there), the 95 of the symbol, 7 on the right.
constexpr int LeftQuietModules = 11;
constexpr int SymbolModules = 95;
// 11 + 95 + 7 = 113 modules; DrawSymbol divides the widget width by this count to get the width of
// one module.
constexpr int PictureModules = LeftQuietModules + SymbolModules + 7;

// Guard bars (start, centre, end) reach down into the digits' line.
bool IsGuardModule(int module) { return module < 3 || (module >= 45 && module < 50) || module >= 92; }

}  // namespace

TBarcodePicture::TBarcodePicture(QWidget* parent) : QWidget(parent) {
  // paintEvent fills the whole rectangle white before drawing, so Qt need not clear the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Stays hidden until a non-empty completed code arrives.
  setVisible(false);
}

void TBarcodePicture::SetBarCode(const QString& text) {
  // An empty completion hides the widget; a non-empty code that Ean13Modules cannot encode keeps
  // it visible, and it paints as a cross.
  FBarCode = QString::fromStdString(CompleteEan13(text.toStdString()));
  setVisible(!FBarCode.isEmpty());
  update();
}

bool TBarcodePicture::CanDraw() const { return Ean13Modules(FBarCode.toStdString()).has_value(); }

void TBarcodePicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (const auto modules = Ean13Modules(FBarCode.toStdString()))
    DrawSymbol(painter, *modules);
  else
    DrawCross(painter);
}

void TBarcodePicture::DrawSymbol(QPainter& painter, const std::string& modules) {
  // Worked at width 240: 240 / 113 = 2 px per module, a 226 px picture, 7 px spare on each side,
  // so the symbol's module 0 starts at 7 + 22 = 29.
  const int moduleWidth = std::max(1, width() / PictureModules);
  const int left = (width() - moduleWidth * PictureModules) / 2 + LeftQuietModules * moduleWidth;
  QFont font = painter.font();
  // A fifth of the height, but no more than nine modules and no less than 6 px; at 240×90 both
  // limits give 18.
  font.setPixelSize(std::max(6, std::min(height() / 5, moduleWidth * 9)));
  painter.setFont(font);
  const int textHeight = painter.fontMetrics().height();
  const int barsBottom = height() - textHeight;
  // Plain bars stop above the text line; guard bars reach half the text height further down.
  const int guardBottom = barsBottom + textHeight / 2;

  for (int module = 0; module < SymbolModules; ++module)
    if (modules[static_cast<size_t>(module)] == '1')
      painter.fillRect(left + module * moduleWidth, 0, moduleWidth, IsGuardModule(module) ? guardBottom : barsBottom,
                       Qt::black);

  painter.setPen(Qt::black);
  // A zero-width strip at the text line; drawDigits moves its left and right edges to the pixel
  // span of the modules given.
  const QRect textLine(0, barsBottom, 0, textHeight);
  const auto drawDigits = [&](int firstModule, int modulesWide, const QString& digits) {
    painter.drawText(textLine.adjusted(left + firstModule * moduleWidth, 0, left + (firstModule + modulesWide) * moduleWidth, 0),
                     Qt::AlignCenter, digits);
  };
  // The first digit is centred in modules −11 to −1 of the quiet zone; digits 2–7 fill modules
  // 3–44 between the start and centre guards, and digits 8–13 fill modules 50–91 before the end
  // guard.
  drawDigits(-LeftQuietModules, LeftQuietModules - 1, FBarCode.left(1));
  drawDigits(3, 42, FBarCode.mid(1, 6));
  drawDigits(50, 42, FBarCode.mid(7, 6));
}

void TBarcodePicture::DrawCross(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::red, 3));
  painter.drawLine(rect().topLeft(), rect().bottomRight());
  painter.drawLine(rect().bottomLeft(), rect().topRight());
  // The inset of 1 and −2 keeps the 3 px border inside the widget.
  painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

// Only Show is given: no Write, read-only or change hook, so the picture never changes the field,
// and a null field becomes empty text and hides the picture.
TDBBarcodePicture::TDBBarcodePicture(QWidget* parent)
    : TBarcodePicture(parent),
      FDataLink(this, {.Show = [this](TField* field) { SetBarCode(field ? QString::fromStdString(field->Text()) : QString()); },
                       .Write = {},
                       .SetReadOnly = {},
                       .StartsChange = {}}) {}
