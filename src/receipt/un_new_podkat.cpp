/*
 * Builds the add-subcategory dialog entirely in code: a name field, an Add button and a Cancel
 * button, laid out vertically and centred on the primary screen. The name field's validator asks
 * the receipt window for its subcategory field. Add appends the text to the receipt window's
 * list_table and closes the dialog; Cancel only closes it. The dialog is a child of the receipt
 * window, so it is destroyed with that window and the reference it keeps stays valid.
 */
#include "receipt/un_new_podkat.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/FieldTextValidator.h"
#include "receipt/un_lhutnik.h"

// CustomizeWindowHint with only WindowTitleHint asks for a title bar without the usual close
// button, so the dialog is left through its two buttons.
Tfrm_new_podkat::Tfrm_new_podkat(Tfrm_lhutnik& receiptWindow)
    : QDialog(&receiptWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FReceiptWindow(receiptWindow) {
  setObjectName(QStringLiteral("frm_new_podkat"));
  setWindowTitle(QStringLiteral("Lhutnik - přidání podkategorie"));
  sEdit1 = new QLineEdit;
  sEdit1->setObjectName(QStringLiteral("sEdit1"));
  // The lambda is called each time the validator runs, so it uses the receipt window's subcategory
  // field as it is at that moment.
  sEdit1->setValidator(new TFieldTextValidator([&receiptWindow] { return receiptWindow.SubcategoryField(); }, sEdit1));
  sButton1 = new QPushButton(QStringLiteral("Přidat"));
  sButton1->setObjectName(QStringLiteral("sButton1"));
  // Being the default button, Add is pressed by Enter in the name field.
  sButton1->setDefault(true);
  nnova_podkategorie = new QPushButton(QStringLiteral("Zrušit"));
  nnova_podkategorie->setObjectName(QStringLiteral("nnova_podkategorie"));

  auto* label = new QLabel(QStringLiteral("Název nové podkategorie"));
  label->setBuddy(sEdit1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(sEdit1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(sButton1);
  buttons->addWidget(nnova_podkategorie);
  layout->addLayout(buttons);
  connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
  connect(nnova_podkategorie, &QPushButton::clicked, this, [this] { nnova_podkategorieClick(); });

  // The size must be final before centring, because the move uses rect().center().
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void Tfrm_new_podkat::sButton1Click() {
  FReceiptWindow.list_table->addItem(sEdit1->text());
  close();
}
