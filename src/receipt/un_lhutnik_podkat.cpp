// Subcategories: the list on the left, loaded from the list file when the window is shown and
// saved when it closes; clicking a name filters the grid on it.

#include <QSignalBlocker>
#include <QStringList>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/ui/MessageBoxes.h"
#include "receipt/ReceiptEnvironment.h"
#include "receipt/ReceiptFilters.h"
#include "receipt/SubcategoryFile.h"
#include "receipt/un_lhutnik.h"
#include "receipt/un_new_podkat.h"

namespace {

// The first item equal to text, letter case ignored; -1 when there is none.
int FindItem(const QListWidget* list, const QString& text) {
  // Compares ignoring case and returns the first match. When names differ only in case, the
  // earliest one wins.
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString TooLongLinesMessage(const std::vector<TTooLongLine>& lines, int maxBytes) {
  QStringList numbers;
  for (const TTooLongLine& line : lines) numbers << QString::number(line.Number);
  return QStringLiteral("Soubor podkat.prf: řádky delší, než může být název podkategorie (%1 bajtů), nebyly načteny: %2.")
      .arg(maxBytes)
      .arg(numbers.join(QStringLiteral(", ")));
}

}  // namespace

// A missing file shows a message and leaves the list, combo box and filter untouched. Any other
// load error is held until the combo box, selection and filter match whatever did load, and only
// then rethrown.
void Tfrm_lhutnik::LoadSubcategories() {
  FUnloadedSubcategoryLines.clear();
  const std::filesystem::path path = LhutnikDataFolder() / "podkat.prf";
  if (!std::filesystem::exists(path)) {
    MessageBoxes().ShowMessage(QStringLiteral("Nemáte založenou žádnou podkategorii."));
    return;
  }
  std::exception_ptr loadError;
  const int maxBytes = SubcategoryField()->Size();
  std::vector<TTooLongLine> tooLongLines;
  {
    // The blocker stops clear and addItem from firing list signals. Its scope ends before the
    // combo box is refilled.
    const QSignalBlocker blocker(list_table);
    list_table->clear();
    try {
      TSubcategoryList list = LoadSubcategoryFile(path, static_cast<size_t>(maxBytes));
      for (const QString& name : list.Names) list_table->addItem(name);
      tooLongLines = std::move(list.TooLongLines);
    } catch (...) {
      loadError = std::current_exception();
    }
  }
  podkat->clear();
  for (int i = 0; i < list_table->count(); ++i) podkat->addItem(list_table->item(i)->text());
  // Index -1 leaves no subcategory preselected in the entry.
  podkat->setCurrentIndex(-1);
  dbPodkatChange();
  ApplyFilter(EqualsFilter("Podkategorie", lbPodkategorie->text().toStdString()));
  if (loadError) std::rethrow_exception(loadError);
  if (tooLongLines.empty()) return;
  for (const TTooLongLine& line : tooLongLines) FUnloadedSubcategoryLines.push_back(line.Text);
  MessageBoxes().ShowMessage(TooLongLinesMessage(tooLongLines, maxBytes));
}

// FindItem returning -1 clears the selection, yet the label still takes the record's text. The
// blocker keeps the selection change from triggering list handling.
void Tfrm_lhutnik::dbPodkatChange() {
  SwallowErrors([this] {
    if (list_table->count() == 0) return;
    const QString subcategory = dbPodkat->text();
    const QSignalBlocker blocker(list_table);
    const int row = FindItem(list_table, subcategory);
    list_table->setCurrentRow(row);
    lbPodkategorie->setText(subcategory);
  });
}

void Tfrm_lhutnik::list_tableClick() {
  const QListWidgetItem* item = list_table->currentItem();
  // A missing or blank item turns filtering off instead of filtering on an empty name.
  if (!item || item->text().isEmpty()) {
    T1.SetFiltered(false);
    return;
  }
  lbPodkategorie->setText(item->text());
  ApplyFilter(EqualsFilter("Podkategorie", lbPodkategorie->text().toStdString()));
  // If the combo box lacks the name, findText gives -1 and the combo box shows no selection.
  podkat->setCurrentIndex(podkat->findText(lbPodkategorie->text(), Qt::MatchFixedString));
}

void Tfrm_lhutnik::Pidatpodkategorii1Click() {
  // The unique_ptr deletes the dialog once the modal exec returns.
  auto dialog = std::make_unique<Tfrm_new_podkat>(*this);
  dialog->exec();
}

void Tfrm_lhutnik::Odstranitpodkategorii1Click() {
  {
    const QSignalBlocker blocker(list_table);
    // After deleting the current item, the first remaining row is selected, or none when the list
    // is empty. list_tableClick then filters on that row or turns the filter off.
    if (list_table->currentRow() >= 0) delete list_table->takeItem(list_table->currentRow());
    list_table->setCurrentRow(list_table->count() > 0 ? 0 : -1);
  }
  list_tableClick();
}
