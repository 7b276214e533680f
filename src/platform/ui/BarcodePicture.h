#pragma once
// The barcode picture: draws an EAN-13 code as bars with its digits beneath, the first digit
// left of the bars. The code is completed as the barcode object completes it (check digit
// appended or corrected); an empty code hides the picture, and a code that cannot be drawn
// (not 13 digits after completion) shows a red cross. TDBBarcodePicture shows a field of the
// current record. Display only.

#include <QString>
#include <QWidget>

#include "platform/ui/ControlDataLink.h"

class TBarcodePicture : public QWidget {
  Q_OBJECT

 public:
  explicit TBarcodePicture(QWidget* parent = nullptr);

  // The completed code.
  QString BarCode() const { return FBarCode; }
  void SetBarCode(const QString& text);
  bool CanDraw() const;

  QSize sizeHint() const override { return {190, 80}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawSymbol(class QPainter& painter, const std::string& modules);
  void DrawCross(QPainter& painter);

  QString FBarCode;
};

class TDBBarcodePicture : public TBarcodePicture {
  Q_OBJECT

 public:
  explicit TDBBarcodePicture(QWidget* parent = nullptr);

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  const std::string& DataField() const { return FDataLink.DataField(); }
  void SetDataField(const std::string& name) { FDataLink.SetDataField(name); }

 private:
  TControlDataLink FDataLink;
};
