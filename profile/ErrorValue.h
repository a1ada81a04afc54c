// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <utility>

// A failure as it travels between layers: a number, a source and a description.
// A layer that catches one and passes it on keeps all three (it rethrows the same value).
// The profile model names its sources "Class.Member" after the member that first
// raised the failure, e.g. "IniFile.Item" or "iniSection.Save".
class ErrorValue : public std::exception {
public:
    ErrorValue(std::int32_t number, std::string source, std::string description)
        : number_(number), source_(std::move(source)), description_(std::move(description)) {}

    std::int32_t number() const { return number_; }
    const std::string& source() const { return source_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::int32_t number_;
    std::string source_;
    std::string description_;
};

// The error numbers of the profile-file model and the program's own failures.
namespace err {
inline constexpr std::int32_t NoSuchName = 5;  // no section or entry of that name
inline constexpr std::int32_t Overflow = 6;    // more than 32,767 names or lines while loading
inline constexpr std::int32_t OutOfRange = 9;  // position outside 1 to Count
inline constexpr std::int32_t Deleted = 91;    // entry operation on a deleted section
inline constexpr std::int32_t KeyExists = 457; // key already held (handled inside the model)
inline constexpr std::int32_t ObjectBase = static_cast<std::int32_t>(0x80040000u);
inline constexpr std::int32_t FileMissing = ObjectBase + 10000;
inline constexpr std::int32_t NoSections = ObjectBase + 10001;
inline constexpr std::int32_t Duplicate = ObjectBase + 1000;
} // namespace err

// Any failure as an error value, so that one that is not the model's own still reaches the
// user with a number and a text: out of memory is 7, anything else 51.
inline ErrorValue errorValueOf(const std::exception& e) {
    if (const auto* value = dynamic_cast<const ErrorValue*>(&e))
        return *value;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return {7, "Ticklane", "Out of memory"};
    return {51, "Ticklane", e.what()};
}
