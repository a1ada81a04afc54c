// SPDX-License-Identifier: MIT
#pragma once

#include "platform/DescriptorWatch.h"

#include <chrono>
#include <functional>
#include <map>
#include <poll.h>
#include <vector>

// Descriptor watches served by a poll loop the test runs: the event thread of a test
// without Qt. Installs itself while it lives.
class PollWatch final : public platform::DescriptorWatchService {
public:
    PollWatch() { platform::setDescriptorWatchService(this); }
    ~PollWatch() override { platform::setDescriptorWatchService(nullptr); }

    std::int32_t watch(int fd, std::function<void()> readable) override {
        watches_[next_] = {fd, std::move(readable)};
        return next_++;
    }
    bool unwatch(std::int32_t id) override { return watches_.erase(id) == 1; }

    std::size_t watchCount() const { return watches_.size(); }

    // Serves the watches until done() holds or the limit passes; true when done() held.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            std::vector<pollfd> fds;
            std::vector<std::int32_t> ids;
            for (const auto& [id, entry] : watches_) {
                fds.push_back({entry.fd, POLLIN, 0});
                ids.push_back(id);
            }
            if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0)
                continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                const auto it = watches_.find(ids[i]);
                if (it == watches_.end())
                    continue; // ended by an earlier callback of this round
                const std::function<void()> readable = it->second.readable;
                readable();
            }
        }
        return true;
    }

private:
    struct Entry {
        int fd = -1;
        std::function<void()> readable;
    };
    std::map<std::int32_t, Entry> watches_;
    std::int32_t next_ = 1;
};
