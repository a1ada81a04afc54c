// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Runs check in a forked child and returns what it returned, through a pipe: for checks
// that change the process itself (its user, its mount namespace) and must leave the test
// process as it was. enter runs first in the child; when it returns false the child ends
// and the result is nullopt. A child that ends in any other way than by returning gives
// a text saying so. The test process must have one thread, so that the child may do
// anything the test does; check reports through its result (a failed expectation inside
// the child would not be seen).
std::optional<std::string> inForkedChild(const std::function<bool()>& enter,
                                         const std::function<std::string()>& check);

// Forks a child that runs prepare, says it is ready, then runs work (which never returns),
// and kills it with SIGKILL `after` that readiness: a crash at a moment the test does not
// choose. Returns true once the child was ready and has been reaped.
bool KilledWhileWorking(const std::function<void()>& prepare, const std::function<void()>& work,
                        std::chrono::microseconds after);
