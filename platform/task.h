#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// How a run waits. A run's steps are written as a coroutine that returns a
// Task and co_awaits each thing it waits for: a transfer, a server reply, a
// timer, a worker, the user's answer. While it waits, nothing of it is on
// the stack: the event loop goes on with every other tab's run, and each
// run resumes the moment its own wait is over, whatever the others do.
//
//     Task<> PageRun::run()
//     {
//         const HttpError error = co_await m_http.perform(HttpControl::ActionGet);
//         if (m_stopped || error) { finish(error); co_return; }
//         co_await sleepFor(1000);
//         ...
//     }
//
// A Task is lazy: it starts when it is awaited, or when its owner calls
// start(). It belongs to whoever holds it, and destroying it ends the
// coroutine wherever it waits: the locals are destroyed, and with them the
// wait (a transfer awaited through a control's perform() is cancelled, a
// connection to a signal is cut). So a run object holds its Task as its
// last member (destroyed first), and a run is ended from outside by
// destroying it or by asking it to stop, never by leaving it waiting.
//
// Rules that keep this sound:
// - A coroutine that is a member function uses `this` after every
//   co_await; the object must outlive the Task (hold the Task in it).
// - Arguments are copied into the coroutine: take them by value, never by
//   reference (a reference outlives nothing across a co_await).
// - Awaiting a signal resumes from the event loop, never from inside the
//   emitter, so the emitter's state is whole and may be destroyed freely.
// - g++ 12 miscompiles a conditional expression that makes a temporary
//   inside the operand of co_await (co_await f(c ? QString(a) : b) has
//   corrupted the heap): compute such a value into a local first. The
//   same for a lambda with captures written in the operand of co_await
//   (its captures are destroyed twice): name it as a local first.
template <typename T = void>
class Task;

namespace TaskDetail {

struct PromiseBase
{
    std::coroutine_handle<> continuation;
    std::function<void()> onDone;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter
    {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept
        {
            PromiseBase &promise = handle.promise();
            if (promise.continuation)
                return promise.continuation;
            // The frame is suspended for good now: the callback may destroy
            // the Task and with it the frame; nothing of it is touched after.
            if (promise.onDone) {
                const std::function<void()> done = std::move(promise.onDone);
                done();
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    // Nothing in this program throws across a run; one that does is a bug.
    void unhandled_exception() noexcept { std::terminate(); }
};

template <typename T>
struct Promise : PromiseBase
{
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <typename U>
    void return_value(U &&v) { value.emplace(std::forward<U>(v)); }
};

template <>
struct Promise<void> : PromiseBase
{
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
};

} // namespace TaskDetail

template <typename T>
class [[nodiscard]] Task final
{
public:
    using promise_type = TaskDetail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : m_handle(handle) {}
    Task(Task &&other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task &operator=(Task &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
    ~Task() { reset(); }

    // Starts a task that no coroutine awaits (a run's outermost one).
    // onDone is called once, when it has ended; it may destroy the task.
    void start(std::function<void()> onDone = {})
    {
        if (!m_handle || m_started)
            return;
        m_started = true;
        m_handle.promise().onDone = std::move(onDone);
        m_handle.resume();
    }

    bool isValid() const { return bool(m_handle); }
    bool isStarted() const { return m_started; }
    bool isDone() const { return m_handle && m_handle.done(); }
    // Ends the coroutine wherever it waits (see above).
    void reset()
    {
        if (m_handle)
            m_handle.destroy();
        m_handle = {};
        m_started = false;
    }

    // The value of a task that is done.
    template <typename U = T>
        requires(!std::is_void_v<U>)
    const U &result() const { return *m_handle.promise().value; }

    // co_await task: starts it and resumes the awaiting coroutine when it
    // has ended, with its value.
    bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept
    {
        m_started = true;
        m_handle.promise().continuation = caller;
        return m_handle;
    }
    T await_resume()
    {
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_handle.promise().value);
    }

private:
    Handle m_handle;
    bool m_started = false;
};

namespace TaskDetail {

template <typename T>
Task<T> Promise<T>::get_return_object() noexcept
{
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> Promise<void>::get_return_object() noexcept
{
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

// What an awaiter shares with the callbacks that end its wait: they hold it
// weakly, so a wait that was destroyed (its coroutine ended from outside)
// is never resumed.
struct WaitState
{
    std::coroutine_handle<> handle;
    bool fired = false;

    void resume()
    {
        if (handle) {
            const std::coroutine_handle<> h = std::exchange(handle, {});
            h.resume();
        }
    }
};

// Resumes from the event loop: never inside whoever raised the event.
inline void resumeLater(const std::shared_ptr<WaitState> &state)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::weak_ptr<WaitState>(state)] {
            if (const auto s = weak.lock())
                s->resume();
        },
        Qt::QueuedConnection);
}

template <typename Sender, typename... Args>
class SignalAwaiter
{
public:
    using Value = std::tuple<std::remove_cvref_t<Args>...>;

    SignalAwaiter(Sender *sender, void (Sender::*signal)(Args...))
        : m_sender(sender)
        , m_signal(signal)
    {
    }
    SignalAwaiter(SignalAwaiter &&) = default;
    ~SignalAwaiter()
    {
        QObject::disconnect(m_fired);
        QObject::disconnect(m_gone);
    }

    bool await_ready() const noexcept { return !m_sender; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<WaitState>();
        m_state->handle = handle;
        m_value = std::make_shared<std::optional<Value>>();
        const std::weak_ptr<WaitState> weak = m_state;
        const std::weak_ptr<std::optional<Value>> value = m_value;
        // The context is the application object, so a signal raised on a
        // worker thread is delivered on the window's thread.
        QObject *context = QCoreApplication::instance();
        m_fired = QObject::connect(m_sender.data(), m_signal, context, [weak, value](const Args &...args) {
            const auto s = weak.lock();
            const auto v = value.lock();
            if (!s || !v || s->fired)
                return;
            s->fired = true;
            v->emplace(args...);
            resumeLater(s);
        });
        m_gone = QObject::connect(m_sender.data(), &QObject::destroyed, context, [weak] {
            const auto s = weak.lock();
            if (!s || s->fired)
                return;
            s->fired = true;
            resumeLater(s);
        });
    }
    // The signal's arguments; nothing when the sender was destroyed first.
    std::optional<Value> await_resume()
    {
        QObject::disconnect(m_fired);
        QObject::disconnect(m_gone);
        if (!m_value)
            return std::nullopt;
        return std::move(*m_value);
    }

private:
    QPointer<Sender> m_sender;
    void (Sender::*m_signal)(Args...);
    std::shared_ptr<WaitState> m_state;
    std::shared_ptr<std::optional<Value>> m_value;
    QMetaObject::Connection m_fired;
    QMetaObject::Connection m_gone;
};

class SleepAwaiter
{
public:
    explicit SleepAwaiter(int ms) : m_ms(ms) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<WaitState>();
        m_state->handle = handle;
        QTimer::singleShot(qMax(0, m_ms), QCoreApplication::instance(), [weak = std::weak_ptr<WaitState>(m_state)] {
            if (const auto s = weak.lock())
                s->resume();
        });
    }
    void await_resume() const noexcept {}

private:
    int m_ms;
    std::shared_ptr<WaitState> m_state;
};

} // namespace TaskDetail

// co_await signalOf(object, &Class::signal): waits for the next emission
// and gives its arguments as a tuple, or nothing when the object was
// destroyed first.
template <typename Sender, typename Base, typename... Args>
    requires std::is_base_of_v<Base, Sender>
auto signalOf(Sender *sender, void (Base::*signal)(Args...))
{
    return TaskDetail::SignalAwaiter<Base, Args...>(static_cast<Base *>(sender), signal);
}

// co_await sleepFor(ms): a pause that holds nothing else.
inline TaskDetail::SleepAwaiter sleepFor(int ms)
{
    return TaskDetail::SleepAwaiter(ms);
}

// co_await nextTurn(): lets the event loop run once (a long step done in
// slices yields here so the window stays live).
inline TaskDetail::SleepAwaiter nextTurn()
{
    return TaskDetail::SleepAwaiter(0);
}
