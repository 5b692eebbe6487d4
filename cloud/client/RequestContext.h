#pragma once
// The life of whoever waits for the answers of asynchronous requests (a window, a module, the
// synchronisation): the owner keeps a context, binds its callbacks to it (or hands it to the
// request, TFirebaseRequest::SetContext) and ends it when it goes away. Once End() has returned,
// no callback bound to the context runs any more, so nothing calls back into an owner that is
// gone, whatever is still on its way.
//
// End() may be called on any thread. Called while a bound callback runs on another thread, it
// waits until that callback returned; called from inside a bound callback (an owner that ends
// itself in its own callback), it returns at once and that callback is the last one.
//
//     // member of the owner, ended in its destructor:
//     const TRequestContextPtr fRequests = TRequestContext::Create();
//     ~TOwner() { fRequests->End(); }
//     db->Get(path, {}, fRequests->Bind([this](const QString &, IFirestoreDocumentsPtr d) { ... }),
//             fRequests->Bind([this](const QString &, const QString &msg) { ... }));
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class TRequestContext;
using TRequestContextPtr = std::shared_ptr<TRequestContext>;

class TRequestContext : public std::enable_shared_from_this<TRequestContext> {
public:
    static TRequestContextPtr Create();
    TRequestContext(const TRequestContext &) = delete;
    TRequestContext &operator=(const TRequestContext &) = delete;

    // From now on nothing bound to this context runs; see above for a callback running now.
    void End();
    bool Ended() const;

    // Runs Fn unless the context ended; false when it did not run.
    template <class F>
    bool Run(F &&Fn)
    {
        if (!Enter())
            return false;
        TLeave leave{this};
        std::forward<F>(Fn)();
        return true;
    }

    // Fn bound to this context: it is called with whatever arguments the request delivers,
    // unless the context ended. Converts to any of the client's callback types that Fn accepts.
    template <class F>
    auto Bind(F Fn)
    {
        return TBound<F>{shared_from_this(), std::move(Fn)};
    }

private:
    TRequestContext() = default;

    template <class F>
    struct TBound {
        TRequestContextPtr Context;
        F Fn;

        template <class... A>
        auto operator()(A &&...Args) const -> decltype(std::declval<const F &>()(std::forward<A>(Args)...), void())
        {
            if constexpr (std::is_constructible_v<bool, const F &>)
                if (!static_cast<bool>(Fn))
                    return;
            Context->Run([&] { Fn(std::forward<A>(Args)...); });
        }
    };

    struct TLeave {
        TRequestContext *Context;
        ~TLeave() { Context->Leave(); }
    };

    bool Enter();
    void Leave();

    mutable std::mutex fLock;
    std::condition_variable fIdle;
    bool fEnded = false;
    // The threads inside a bound callback right now (a thread appears once per nesting).
    std::vector<std::thread::id> fRunning;
};
