// SPDX-License-Identifier: MIT
#include "EngineObserver.h"

#include <algorithm>
#include <iostream>

namespace {

// Keeps one process-wide list of observers, created on first use, as plain pointers it does not
// own. Notices take one path: standard error when the list is empty, otherwise TellObservers,
// which asks back here whether each observer is still subscribed.
std::vector<EngineObserver*>& observers() {
    static std::vector<EngineObserver*> all;
    return all;
}

template <class Tell> void tellNotice(const EngineNotice& notice, Tell&& tell) {
    if (observers().empty()) {
        std::cerr << notice.title << ": " << notice.text << '\n';
        return;
    }
    TellObservers(tell);
}

} // namespace

void SubscribeToEngine(EngineObserver* observer) {
    if (observer && !engine_observers::stillSubscribed(observer))
        observers().push_back(observer);
}

void UnsubscribeFromEngine(EngineObserver* observer) {
    // Takes effect even during a telling, since TellObservers checks this list before each call;
    // an unknown pointer changes nothing.
    std::erase(observers(), observer);
}

void TellLoadFailed(const EngineNotice& notice) {
    tellNotice(notice, [&](EngineObserver& observer) { observer.loadFailed(notice); });
}

void TellLoadWarned(const EngineNotice& notice) {
    tellNotice(notice, [&](EngineObserver& observer) { observer.loadWarned(notice); });
}

void TellSettingsNotRead(const EngineNotice& notice, bool missing) {
    tellNotice(notice,
               [&](EngineObserver& observer) { observer.settingsNotRead(notice, missing); });
}

namespace engine_observers {

const std::vector<EngineObserver*>& subscribed() {
    return observers();
}

bool stillSubscribed(const EngineObserver* observer) {
    const auto& all = observers();
    // Compares addresses without dereferencing, so a pointer left in TellObservers' copy may
    // belong to an observer already destroyed.
    return std::find(all.begin(), all.end(), observer) != all.end();
}

} // namespace engine_observers
