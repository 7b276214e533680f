/*
 * The default prompts answer no to each question, give no password and write messages to standard
 * error. KDBPrompts returns the object installed by SetKDBPrompts instead when there is one; the
 * list does not own it.
 */
#include "components/KDBPrompts.h"

#include <cstdio>

namespace {

TKDBPrompts* Installed = nullptr;

}  // namespace

bool TKDBPrompts::AskYesNo(const std::string&) { return false; }

void TKDBPrompts::ShowInformation(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

void TKDBPrompts::ShowWarning(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

bool TKDBPrompts::AskPassword(std::string&) { return false; }

TKDBPrompts& KDBPrompts() {
  static TKDBPrompts defaults;
  return Installed ? *Installed : defaults;
}

TKDBPrompts* SetKDBPrompts(TKDBPrompts* prompts) {
  TKDBPrompts* previous = Installed;
  Installed = prompts;
  return previous;
}
