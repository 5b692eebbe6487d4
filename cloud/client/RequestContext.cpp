/*
 * Tracks running callbacks by thread id under one mutex: Enter adds the calling thread unless the
 * context has ended, Leave removes it and wakes End, which waits until no other thread is left.
 */
#include "cloud/client/RequestContext.h"

#include <algorithm>

TRequestContextPtr TRequestContext::Create() { return TRequestContextPtr(new TRequestContext()); }

void TRequestContext::End()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(fLock);
    // Set before the wait, which releases the lock, so that no new callback can enter meanwhile.
    fEnded = true;
    // A callback of this thread is the caller itself (it cannot be waited for); one of another
    // thread is.
    fIdle.wait(lock, [&] {
        return std::all_of(fRunning.begin(), fRunning.end(), [&](const std::thread::id &t) { return t == self; });
    });
}

bool TRequestContext::Ended() const
{
    std::lock_guard<std::mutex> guard(fLock);
    return fEnded;
}

bool TRequestContext::Enter()
{
    std::lock_guard<std::mutex> guard(fLock);
    if (fEnded)
        return false;
    fRunning.push_back(std::this_thread::get_id());
    return true;
}

void TRequestContext::Leave()
{
    {
        std::lock_guard<std::mutex> guard(fLock);
        const auto it = std::find(fRunning.begin(), fRunning.end(), std::this_thread::get_id());
        // Removes one entry only, since an outer callback on this thread has its own.
        if (it != fRunning.end())
            fRunning.erase(it);
    }
    fIdle.notify_all();
}
