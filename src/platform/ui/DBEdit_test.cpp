#include "platform/ui/DBEdit.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "UiTestSupport.h"
#include "platform/data/DataSource.h"
#include "platform/data/DataTestFixture.h"
#include "platform/ui/DBSpinEdit.h"
#include "platform/ui/MessageBoxes.h"

namespace {

// A window with a data-aware edit on "Název", a spin edit on "Počet Ks" and a plain edit to
// move the focus to.
class DBEditTest : public TReceiptTest {
 protected:
  void SetUp() override {
    TReceiptTest::SetUp();
    auto* layout = new QVBoxLayout(&Window);
    for (QWidget* widget : {static_cast<QWidget*>(Edit), static_cast<QWidget*>(Spin), static_cast<QWidget*>(Other)})
      layout->addWidget(widget);
    Edit->SetDataField("Název");
    Edit->SetDataSource(&Source);
    Spin->setRange(0, 1000);
    Spin->SetDataField("Počet Ks");
    Spin->SetDataSource(&Source);
    Window.show();
  }

  TRecordingMessageBoxes Boxes;
  TMessageBoxesScope BoxesScope{Boxes};
  TDataSource Source{&Table};
  QWidget Window;
  TDBEdit* Edit = new TDBEdit(&Window);
  TDBSpinEdit* Spin = new TDBSpinEdit(&Window);
  QLineEdit* Other = new QLineEdit(&Window);
};

TEST_F(DBEditTest, ShowsTheFieldOfTheCurrentRecord) {
  QSignalSpy changes(Edit, &QLineEdit::textChanged);
  EXPECT_EQ(Edit->text(), QStringLiteral("Mléko"));
  EXPECT_TRUE(Edit->isReadOnly());  // browsing
  Table.Next();
  EXPECT_EQ(Edit->text(), QStringLiteral("Chléb"));
  EXPECT_EQ(Spin->value(), 2);
  EXPECT_EQ(changes.count(), 1);
  Table.Close();
  EXPECT_EQ(Edit->text(), QString());
}

TEST_F(DBEditTest, TypingStartsEditingAndPostWritesTheText) {
  FocusWidget(Edit);
  Edit->selectAll();
  TypeText(Edit, QStringLiteral("Hořčice"));
  EXPECT_EQ(Table.State(), dsEdit);
  EXPECT_EQ(Edit->text(), QStringLiteral("Hořčice"));
  EXPECT_EQ(Name(), "Mléko");  // written only when asked
  Table.Post();
  EXPECT_EQ(Name(), "Hořčice");
  Table.Next();
  Table.Prior();
  EXPECT_EQ(Edit->text(), QStringLiteral("Hořčice"));
}

TEST_F(DBEditTest, LeavingTheEditWritesTheText) {
  FocusWidget(Edit);
  Edit->selectAll();
  TypeText(Edit, QStringLiteral("Žampiony"));
  FocusWidget(Other);
  EXPECT_EQ(Name(), "Žampiony");
  EXPECT_EQ(Table.State(), dsEdit);
}

TEST_F(DBEditTest, WithoutAutoEditTypingChangesNothing) {
  Source.AutoEdit = false;
  FocusWidget(Edit);
  Edit->selectAll();
  TypeText(Edit, QStringLiteral("x"));
  EXPECT_EQ(Table.State(), dsBrowse);
  EXPECT_EQ(Edit->text(), QStringLiteral("Mléko"));

  // The program may still change the text; in browse it is shown only until the record changes.
  Edit->setText(QStringLiteral("Jogurt"));
  Table.Next();
  Table.Prior();
  EXPECT_EQ(Edit->text(), QStringLiteral("Mléko"));
  EXPECT_EQ(Name(), "Mléko");

  // While inserting, a text the program sets reaches the new record.
  Table.Insert();
  EXPECT_EQ(Edit->text(), QString());
  EXPECT_FALSE(Edit->isReadOnly());
  Edit->setText(QStringLiteral("Jogurt"));
  Table.Post();
  EXPECT_EQ(Name(), "Jogurt");
}

// "Název" holds 40 bytes of UTF-8: twenty Czech letters of two bytes each, and not one more.
TEST_F(DBEditTest, TakesNoMoreTextThanTheFieldHolds) {
  FocusWidget(Edit);
  Edit->selectAll();
  TypeText(Edit, QString(25, u'ř'));
  EXPECT_EQ(Edit->text(), QString(20, u'ř'));
  Edit->setCursorPosition(0);
  TypeText(Edit, QStringLiteral("x"));
  Edit->insert(QStringLiteral("Hořčice"));  // as a paste into the full field: refused
  EXPECT_EQ(Edit->text(), QString(20, u'ř'));
  Table.Post();
  EXPECT_EQ(Name(), QString(20, u'ř').toStdString());

  Edit->SetDataField("Poznámka");  // a memo takes any length
  Table.Edit();
  Edit->setText(QString());
  TypeText(Edit, QString(60, u'ř'));
  EXPECT_EQ(Edit->text(), QString(60, u'ř'));
}

// A handler of the edit's change may replace the text the edit has just shown (as a code is
// completed from a catalog): while browsing that text is only shown, while editing or inserting
// it is written.
TEST_F(DBEditTest, TextReplacedWhileTheFieldIsShownIsWrittenOnlyWhileEditing) {
  QObject::connect(Edit, &QLineEdit::textChanged, [this](const QString& text) {
    if (text == QStringLiteral("Chléb")) Edit->setText(QStringLiteral("Chléb kmínový"));
    if (text.isEmpty() && Table.State() == dsInsert) Edit->setText(QStringLiteral("Jogurt"));
  });
  Table.Next();
  EXPECT_EQ(Edit->text(), QStringLiteral("Chléb kmínový"));
  Table.Prior();
  Table.Next();
  EXPECT_EQ(Name(), "Chléb");
  Table.Edit();  // shows the record again, now for editing
  Table.Post();
  EXPECT_EQ(Name(), "Chléb kmínový");

  Table.Insert();
  EXPECT_EQ(Edit->text(), QStringLiteral("Jogurt"));
  Table.Post();
  EXPECT_EQ(Name(), "Jogurt");
}

TEST_F(DBEditTest, WriteErrorGoesToTheErrorDialogAndKeepsTheFocus) {
  FocusWidget(Spin);
  Table.Edit();
  Table.FieldByName("Počet Ks").OnValidate = [](TField&) { throw std::runtime_error("Počet musí být kladný"); };
  Spin->selectAll();
  TypeText(Spin, QStringLiteral("7"));
  FocusWidget(Other);
  EXPECT_EQ(Boxes.Texts(TRecordingMessageBoxes::mkException), std::vector<QString>{QStringLiteral("Počet musí být kladný")});
  QTest::qWait(20);
  EXPECT_TRUE(Spin->hasFocus());
  Table.FieldByName("Počet Ks").OnValidate = nullptr;
  Table.Post();
  EXPECT_EQ(Table.FieldByName("Počet Ks").AsInteger(), 7);
}

TEST_F(DBEditTest, SpinArrowStartsEditing) {
  FocusWidget(Spin);
  PressKey(Spin, Qt::Key_Up);
  EXPECT_EQ(Table.State(), dsEdit);
  EXPECT_EQ(Spin->value(), 2);
  Table.Post();
  EXPECT_EQ(Table.FieldByName("Počet Ks").AsInteger(), 2);
}

}  // namespace
