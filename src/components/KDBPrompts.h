#pragma once
// What the database components may ask the user or tell them while a database opens: whether to
// repair a file that was not closed properly, a password the file accepts, and messages. A
// program with a window installs dialogs (SetKDBPrompts); without any, nothing is asked (the
// answer is "no" and no password) and messages go to the standard error.

#include <string>

class TKDBPrompts {
 public:
  virtual ~TKDBPrompts() = default;
  // A question with Yes and No buttons; true for Yes.
  virtual bool AskYesNo(const std::string& text);
  // An information message and a warning, each with an OK button; they return once closed.
  virtual void ShowInformation(const std::string& text);
  virtual void ShowWarning(const std::string& text);
  // The password dialog ("Database authentication", "Password:", an empty edit, "OK" and
  // "Cancel"): true with the entered text for OK, false for Cancel.
  virtual bool AskPassword(std::string& password);
};

TKDBPrompts& KDBPrompts();
// Installs prompts (nil: the default ones) and answers the previous ones.
TKDBPrompts* SetKDBPrompts(TKDBPrompts* prompts);
