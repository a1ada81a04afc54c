// SPDX-License-Identifier: MIT
#include "DescriptorWatch.h"

namespace platform {
namespace {
// Forwards each call to one shared, unowned service pointer, read without a lock, so install the
// service before the first watch.
DescriptorWatchService* installed = nullptr;
} // namespace

std::int32_t WatchDescriptor(int fd, std::function<void()> readable) {
    return installed && fd >= 0 ? installed->watch(fd, std::move(readable)) : 0;
}

// An id of 0, from a refused watch, gives false without reaching the service.
bool UnwatchDescriptor(std::int32_t id) {
    return installed && id > 0 && installed->unwatch(id);
}

bool CanWatchDescriptors() {
    return installed != nullptr;
}

void setDescriptorWatchService(DescriptorWatchService* service) {
    installed = service;
}

} // namespace platform
