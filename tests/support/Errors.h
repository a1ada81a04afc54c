// SPDX-License-Identifier: MIT
#pragma once

#include "profile/ErrorValue.h"

#include <gtest/gtest.h>

// Runs f and returns the ErrorValue it threw; records a failure when it threw none.
template <class F> ErrorValue errorOf(F&& f) {
    try {
        f();
    } catch (const ErrorValue& e) {
        return e;
    }
    ADD_FAILURE() << "no ErrorValue was thrown";
    return ErrorValue(0, "", "");
}
