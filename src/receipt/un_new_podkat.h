#pragma once
// The add-subcategory dialog: the name typed in it is appended to the receipt window's
// subcategory list as it is. It takes no longer name than the receipt record holds.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

class Tfrm_lhutnik;

class Tfrm_new_podkat : public QDialog {
 public:
  explicit Tfrm_new_podkat(Tfrm_lhutnik& receiptWindow);

  QLineEdit* sEdit1;
  QPushButton* sButton1;
  QPushButton* nnova_podkategorie;

  void sButton1Click();
  void nnova_podkategorieClick() { close(); }

 private:
  Tfrm_lhutnik& FReceiptWindow;
};
