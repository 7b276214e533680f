#pragma once
// What the database components ask while a database opens, shown as the window's dialogs: the
// questions and messages through the window's message boxes, the password in the dialog
// "Heslo k databázi".

#include "components/KDBPrompts.h"

class TReceiptPrompts : public TKDBPrompts {
 public:
  bool AskYesNo(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  bool AskPassword(std::string& password) override;
};

// Installs the window's prompts for the rest of the process (once).
void InstallReceiptPrompts();
