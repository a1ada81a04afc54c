// SPDX-License-Identifier: MIT
#include "EngineObserver.h"

#include <algorithm>
#include <iostream>

namespace {

std::vector<EngineObserver*>& observers() {
    static std::vector<EngineObserver*> all;
    return all;
}

void tellNotice(const EngineNotice& notice, void (EngineObserver::*event)(const EngineNotice&)) {
    if (observers().empty()) {
        std::cerr << notice.title << ": " << notice.text << '\n';
        return;
    }
    TellObservers([&](EngineObserver& observer) { (observer.*event)(notice); });
}

} // namespace

void SubscribeToEngine(EngineObserver* observer) {
    if (observer && !engine_observers::stillSubscribed(observer))
        observers().push_back(observer);
}

void UnsubscribeFromEngine(EngineObserver* observer) {
    std::erase(observers(), observer);
}

void TellLoadFailed(const EngineNotice& notice) {
    tellNotice(notice, &EngineObserver::loadFailed);
}

void TellLoadWarned(const EngineNotice& notice) {
    tellNotice(notice, &EngineObserver::loadWarned);
}

namespace engine_observers {

const std::vector<EngineObserver*>& subscribed() {
    return observers();
}

bool stillSubscribed(const EngineObserver* observer) {
    const auto& all = observers();
    return std::find(all.begin(), all.end(), observer) != all.end();
}

} // namespace engine_observers
