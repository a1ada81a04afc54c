// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace platform {

// Whether something listens on the Unix stream socket at path, in the abstract namespace
// when abstract (Linux: the name with a leading NUL byte). Never waits: a listener whose
// queue is full counts as there.
bool UnixSocketAnswers(const std::string& path, bool abstract = false);

// Whether something listens on the TCP port of this machine's loopback address; waits at
// most timeoutMs for an answer.
bool LoopbackPortAnswers(int port, int timeoutMs = 1000);

} // namespace platform
