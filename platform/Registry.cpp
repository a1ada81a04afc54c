// SPDX-License-Identifier: MIT
#include "Registry.h"

namespace platform {
namespace {

class NoRegistry final : public Registry {
public:
    std::optional<std::string> read(RegistryRoot, const std::string&,
                                    const std::string&) const override {
        return std::nullopt;
    }
};

const NoRegistry systemRegistry;
// Borrowed, not owned; null selects the empty system registry.
const Registry* installed = nullptr;

} // namespace

bool GetKeyValue(RegistryRoot root, const std::string& keyName, const std::string& valueName,
                 std::string& value) {
    const Registry& registry = installed ? *installed : systemRegistry;
    std::optional<std::string> data = registry.read(root, keyName, valueName);
    if (!data) {
        // A miss also wipes what the caller's text held before, so an old value cannot pass for a
        // fresh one.
        value.clear();
        return false;
    }
    // Only one NUL goes: "ab" with two keeps one, and a lone NUL becomes an empty text that still
    // counts as found.
    if (!data->empty() && data->back() == '\0')
        data->pop_back();
    value = std::move(*data);
    return true;
}

void setRegistry(const Registry* registry) {
    installed = registry;
}

} // namespace platform
