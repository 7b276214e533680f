#pragma once
// Holds one use of a page and gives it back when it goes out of scope, so that every GetPage or
// AddPage is paired with exactly one PutPage, also when an exception leaves the scope.

#include <utility>

#include "engine/disk/KDBPageManager.h"

class TKDBPageGuard {
 public:
  // Takes over a use the caller already holds (the result of GetPage or AddPage).
  TKDBPageGuard(TKDBPageManager& pageManager, TKDBPage* page) : FPageManager(&pageManager), FPage(page) {}
  TKDBPageGuard(TKDBPageGuard&& other) noexcept
      : FPageManager(other.FPageManager), FPage(std::exchange(other.FPage, nullptr)) {}
  TKDBPageGuard& operator=(TKDBPageGuard&& other) noexcept {
    if (this != &other) {
      Release();
      FPageManager = other.FPageManager;
      FPage = std::exchange(other.FPage, nullptr);
    }
    return *this;
  }
  TKDBPageGuard(const TKDBPageGuard&) = delete;
  TKDBPageGuard& operator=(const TKDBPageGuard&) = delete;
  ~TKDBPageGuard() { Release(); }

  static TKDBPageGuard Get(TKDBPageManager& pageManager, int32_t sessionID, int32_t pageNo, bool synchronize,
                           uint16_t pageType) {
    return TKDBPageGuard(pageManager, pageManager.GetPage(sessionID, pageNo, synchronize, pageType));
  }
  static TKDBPageGuard Add(TKDBPageManager& pageManager, int32_t sessionID, uint16_t pageType) {
    return TKDBPageGuard(pageManager, pageManager.AddPage(sessionID, pageType));
  }

  TKDBPage* Page() const { return FPage; }
  TKDBPage* operator->() const { return FPage; }
  TKDBPage& operator*() const { return *FPage; }

  // Gives the use back now.
  void Release() {
    if (FPage) FPageManager->PutPage(std::exchange(FPage, nullptr));
  }

 private:
  TKDBPageManager* FPageManager;
  TKDBPage* FPage;
};
