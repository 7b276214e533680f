/*
 * Turns an exception into a Czech message by rethrowing it and catching it by type; the first
 * catch that matches wins, so their order decides the text for a type several could match. Engine
 * errors are told apart by their codes, database errors by the start or a part of their text. The
 * exception's own text follows the sentence as details. Both ShowReceiptError overloads need an
 * exception being handled: one captures it with std::current_exception, the other rethrows it.
 */
#include "receipt/ReceiptErrors.h"

#include <string_view>

#include "engine/base/KDBException.h"
#include "platform/data/DataErrors.h"
#include "platform/locale/ConvertError.h"
#include "platform/ui/MessageBoxes.h"

namespace {

// The row-level outcome of a record another session holds.
constexpr int32_t KRecordLocked = -12;

// The two carriage returns set the details apart from the sentence in the message box.
const QString KDetails = QStringLiteral("\r\rPodrobnosti: ");

QString WithDetails(const QString& text, const std::exception& error) {
  return text + KDetails + QString::fromUtf8(error.what());
}

bool StartsWith(const std::exception& error, std::string_view text) { return std::string_view(error.what()).starts_with(text); }

QString EngineErrorText(const EKDBEngineError& error) {
  // A record another session holds gets a "try again shortly" message instead of the general
  // refusal.
  if (error.ErrorCode() == KRecordLocked)
    return QStringLiteral("Dodávku právě upravuje jiné okno, zkuste to za chvíli.");
  return QStringLiteral("Databáze změnu dodávky odmítla, nic se neuložilo. Zkuste to znovu.");
}

QString EngineExceptionText(const EKDBException& error) {
  switch (error.NativeError()) {
    case KDBErrIncorrectPassword.Code:
      return QStringLiteral(
          "Soubor s dodávkami se neotevřel: heslo nebylo zadáno nebo není správné. Zavřete okno a otevřete "
          "ho znovu se správným heslem.");
    case KDBErrDatasetNotInEditMode.Code:
      return QStringLiteral("Není rozepsaná žádná dodávka. Klepněte na „Založit nový produkt“ nebo „Upravit“.");
    default:
      return QStringLiteral("Databáze akci odmítla, nic se nezměnilo. Zkuste to znovu; když se to opakuje, "
                            "předejte podrobnosti správci.");
  }
}

QString DatabaseErrorText(const EDatabaseError& error) {
  // A file that does not exist is recognised by the words in the message, and the text points the
  // worker to --setup-data or a backup.
  if (std::string_view(error.what()).find("does not exist") != std::string_view::npos)
    return QStringLiteral(
        "Databázový soubor ve složce database chybí, okno proto neukazuje žádné dodávky. Založte ho příkazem "
        "„lhutnik --setup-data“ nebo ho vraťte ze zálohy a okno otevřete znovu.");
  if (StartsWith(error, SDataSetClosed))
    return QStringLiteral(
        "Soubor s dodávkami není otevřený, proto nelze nic naskladnit ani upravit. Zavřete okno a otevřete ho "
        "znovu; když se to opakuje, předejte podrobnosti správci.");
  if (StartsWith(error, SNotEditing))
    return QStringLiteral("Není rozepsaná žádná dodávka. Klepněte na „Založit nový produkt“ nebo „Upravit“.");
  return QStringLiteral("Akci se nepodařilo dokončit, nic se nezměnilo. Zkuste to znovu.");
}

}  // namespace

QString ReceiptErrorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const EConvertError& converting) {
    // A conversion error's own text is the whole message, with no details appended.
    return QString::fromUtf8(converting.what());
  } catch (const EKDBEngineError& engine) {
    return WithDetails(EngineErrorText(engine), engine);
  } catch (const EKDBException& engine) {
    return WithDetails(EngineExceptionText(engine), engine);
  } catch (const EDatabaseError& database) {
    return WithDetails(DatabaseErrorText(database), database);
  } catch (const std::exception& other) {
    return WithDetails(QStringLiteral("Akci se nepodařilo dokončit. Zkuste to znovu."), other);
  } catch (...) {
    // An exception that is not a std::exception has no what(), so only the general sentence is
    // shown.
    return QStringLiteral("Akci se nepodařilo dokončit. Zkuste to znovu.");
  }
}

void ShowReceiptError() { MessageBoxes().ShowException(ReceiptErrorMessage(std::current_exception())); }

void ShowReceiptError(const QString& text) {
  try {
    // Rethrows the exception being handled; called outside a catch block, this bare throw would
    // end the program through std::terminate.
    throw;
  } catch (const std::exception& error) {
    MessageBoxes().ShowException(WithDetails(text, error));
  } catch (...) {
    MessageBoxes().ShowException(text);
  }
}
