// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a callback handed to an event loop is still wanted when it comes to run.

#include <cstdint>
#include <memory>
#include <utility>

namespace qz {

/// The owner's mark on the callbacks it hands to an event loop or a timer. A callback wrapped by
/// `guard` runs only while the owner lives and has not called `renew` since it was wrapped: a flow
/// that was stopped, a timer armed anew or an owner that has gone leaves nothing behind that acts
/// on it. The owner wraps, renews and runs its callbacks on one thread (the loop's); a wrapped
/// callback may be copied and handed over on any thread.
class CallbackToken {
  public:
    CallbackToken() = default;
    CallbackToken(const CallbackToken&) = delete;
    CallbackToken& operator=(const CallbackToken&) = delete;

    /// Voids every callback wrapped so far.
    void renew() { ++*generation_; }

    /// `callback`, doing nothing once the token has been renewed or destroyed.
    template <class Callback>
    auto guard(Callback callback) const {
        return [owner = std::weak_ptr<const std::uint64_t>(generation_), wrappedIn = *generation_,
                callback = std::move(callback)]() mutable {
            const auto current = owner.lock();
            if (current && *current == wrappedIn)
                callback();
        };
    }

  private:
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace qz
