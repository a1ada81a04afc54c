// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>
#include <string>

// Runs check as a user whom file modes stop, and returns what it returned: in this
// process when it is not root, else in a forked child that has become the user nobody
// (uid and gid 65534), whose result comes back through a pipe. nullopt when the child
// could not switch. The files check uses must be reachable for that user; check reports
// through its result (a failed expectation inside the child would not be seen).
std::optional<std::string> asUnprivilegedUser(const std::function<std::string()>& check);

// The reason a test gives when asUnprivilegedUser could not run its check.
inline constexpr const char* kNoUnprivilegedUser =
    "running as root and unable to switch to the user nobody (65534), so mode bits would "
    "not stop this process";
