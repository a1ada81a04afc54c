// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace platform {

// The registry roots the program reads from.
enum class RegistryRoot { HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER };

// A store of registry values. Linux has none, so the system's answers nothing; tests
// install one that holds values.
class Registry {
public:
    virtual ~Registry() = default;
    // The raw string data of the value (possibly ending in a NUL), or nullopt when the key
    // or the value is missing or is not a string.
    virtual std::optional<std::string> read(RegistryRoot root, const std::string& keyName,
                                            const std::string& valueName) const = 0;
};

// Reads one string value: true and the value without its closing NUL, or false and the
// empty text when the key or the value cannot be read.
bool GetKeyValue(RegistryRoot root, const std::string& keyName, const std::string& valueName,
                 std::string& value);
// Installs a registry that outlives its use; nullptr restores the system's empty one.
void setRegistry(const Registry* registry);

} // namespace platform
