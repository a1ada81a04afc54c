// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Calls back on the event thread when a descriptor becomes readable (a pipe with data or
// closed, a process descriptor whose process ended), so that nothing polls; the program
// installs a Qt-backed one, tests a loop of their own.
class DescriptorWatchService {
public:
    virtual ~DescriptorWatchService() = default;
    // Watches fd until unwatch; readable runs each time it can be read. Returns the watch's
    // id (> 0), or 0 when no watch could be made.
    virtual std::int32_t watch(int fd, std::function<void()> readable) = 0;
    // Ends the watch of that id, also from within its own callback; the descriptor stays
    // open. False for an unknown id, harmlessly.
    virtual bool unwatch(std::int32_t id) = 0;
};

// Watches fd through the installed service; 0 when none is installed or it refused.
std::int32_t WatchDescriptor(int fd, std::function<void()> readable);
// Ends a watch WatchDescriptor made; false for an unknown id or without a service.
bool UnwatchDescriptor(std::int32_t id);
// Whether a service is installed, so that a caller may learn of ends at all.
bool CanWatchDescriptors();
// Installs a service that outlives its use; nullptr removes it.
void setDescriptorWatchService(DescriptorWatchService* service);

} // namespace platform
