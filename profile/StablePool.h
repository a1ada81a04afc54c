// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace profile_detail {

// Objects that never move, handed out from blocks and kept until the pool goes: a
// reference to one stays valid as others come and go, and a load that knows how many it
// needs takes them all in one allocation.
template <class T> class StablePool {
public:
    // Makes room for count more objects in one block (nothing when they fit already).
    void reserve(std::size_t count) {
        if (size_ - used_ >= count)
            return;
        auto block = std::make_unique<T[]>(count);
        last_ = block.get();
        if (!first_)
            first_ = std::move(block); // the one block most owners ever need
        else
            more_.push_back(std::move(block));
        size_ = count;
        used_ = 0;
    }
    // A default-made object, in a block that grows by doubling.
    T* take() {
        if (used_ == size_)
            reserve(size_ < 4 ? 4 : size_);
        return &last_[used_++];
    }
    // Whether count more objects fit in the last block.
    bool fits(std::size_t count) const { return size_ - used_ >= count; }
    // count default-made objects one after another (none for 0).
    T* takeRun(std::size_t count) {
        if (count == 0)
            return nullptr;
        if (size_ - used_ < count)
            reserve(count < 4 ? 4 : count);
        T* run = &last_[used_];
        used_ += count;
        return run;
    }
    void clear() {
        first_.reset();
        more_.clear();
        last_ = nullptr;
        size_ = used_ = 0;
    }

private:
    std::unique_ptr<T[]> first_;
    std::vector<std::unique_ptr<T[]>> more_;
    T* last_ = nullptr;
    std::size_t size_ = 0; // of the last block
    std::size_t used_ = 0; // of the last block
};

} // namespace profile_detail
