// SPDX-License-Identifier: MIT
#include "Unprivileged.h"

#include "ForkedCheck.h"

#include <grp.h>
#include <unistd.h>

namespace {

// Runs a check directly when the process is not root, and otherwise in a forked child that first
// gives up root.
constexpr uid_t kNobody = 65534;

} // namespace

std::optional<std::string> asUnprivilegedUser(const std::function<std::string()>& check) {
    if (geteuid() != 0)
        return check();
    // setuid comes last, because without root the process could no longer change its groups.
    return inForkedChild(
        [] { return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0; },
        check);
}
