#pragma once
// The module is called by hosts that are not Qt programs: what needs an application object (a
// window, a D-Bus event loop) gets one for the length of the call.

#include <QCoreApplication>
#include <memory>

// An application of kind TApplication named "lhutnik", to be kept for the call; nil when the
// host has one already.
template <typename TApplication>
std::unique_ptr<TApplication> ApplicationForTheCall() {
  if (QCoreApplication::instance()) return nullptr;
  static int argc = 1;
  static char name[] = "lhutnik";
  static char* argv[] = {name, nullptr};
  return std::make_unique<TApplication>(argc, argv);
}
