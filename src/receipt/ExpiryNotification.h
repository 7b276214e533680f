#pragma once
// The report's notice on the desktop, through the notification server of the user's session
// (org.freedesktop.Notifications on the session bus).

#include <filesystem>
#include <iosfwd>

#include "receipt/ExpiryNotice.h"

// Shows Notice. When the server offers actions, the notification offers to open the receipt
// window, and the call stays until the notification is answered or closed (12 hours at most):
// the action starts Program, the host program, on its own, with this process's environment (its
// data folder). Answers false, the reason on Err, when the notification cannot be shown.
bool ShowExpiryNotification(const TExpiryNotice& notice, const std::filesystem::path& program, std::ostream& err);
