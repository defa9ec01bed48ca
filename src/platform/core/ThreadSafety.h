// Which lock guards what, said in the types so that clang's -Wthread-safety
// checks it: a member GUARDED_BY its lock is touched only with the lock
// held. The attributes are clang's; other compilers see nothing.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define THREAD_ANNOTATION(x) __attribute__((x))
#else
#define THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ACQUIRED_AFTER(...) THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS THREAD_ANNOTATION(no_thread_safety_analysis)

// A mutex the analysis knows; libstdc++'s own carries no attributes.
class CAPABILITY("mutex") TMutex {
public:
    void Lock() ACQUIRE() { FMutex.lock(); }
    void Unlock() RELEASE() { FMutex.unlock(); }

private:
    friend class TLock;
    std::mutex FMutex;
};

// Holds a TMutex for a scope.
class SCOPED_CAPABILITY TLock {
public:
    explicit TLock(TMutex& Mutex) ACQUIRE(Mutex) : FLock(Mutex.FMutex) {}
    ~TLock() RELEASE() {}
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

    // Lets the lock go until Changed is notified (or wakes by itself), then
    // holds it again: call it in a loop that tests what it waits for.
    void Wait(std::condition_variable& Changed) { Changed.wait(FLock); }

private:
    std::unique_lock<std::mutex> FLock;
};
