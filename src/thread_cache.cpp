#include "thread_cache.hpp"

#include <atomic>
#include <bit>
#include <cstdint>
#include <new>
#include <utility>

#include "binding.hpp"

namespace vondrel::python {

// Who frees a thread's cache. A C++ thread_local object is destroyed when the OS thread ends, after the
// interpreter has dropped the thread's state, and PyObject_Free may not be called then. So the cache is
// freed by a capsule in the thread state's dictionary, which the interpreter clears, on that thread and
// while the thread state is still usable, when the thread ends. Only the cache's own thread may free it:
// Python code can reach the dictionary from any thread (gc.get_objects()), and a capsule released
// elsewhere leaves the cache to its thread. A cache that no capsule frees in time (its capsule went that
// way, or it was made while the thread state was being torn down, in a dictionary the interpreter made
// anew and will not clear) is handed on when its OS thread ends, and freed by the next legal list made on
// any thread, or the next cache made or freed.
namespace {

constexpr char CAPSULE_NAME[] = "vondrel.thread_cache";

// The thread state whose cache its capsule freed on this thread: being torn down, it gets no new one. Its
// number tells it from a later thread state at the same address.
struct ThreadStateMark {
    PyThreadState* state = nullptr;
    std::uint64_t id = 0;
    bool is_current() const {
        PyThreadState* current = PyThreadState_Get();
        return current == state && PyThreadState_GetID(current) == id;
    }
};
constinit thread_local ThreadStateMark released_in;

// Destroyed when its OS thread ends, with no thread state left to free anything with.
struct OrphanOnExit {
    bool armed = false;
    OrphanOnExit() = default;
    OrphanOnExit(const OrphanOnExit&) = delete;
    OrphanOnExit& operator=(const OrphanOnExit&) = delete;
    ~OrphanOnExit() {
        ThreadCache* cache = std::exchange(current_thread_cache, nullptr);
        if (cache == nullptr) return;
        cache->next_ = orphan_caches.load(std::memory_order_relaxed);
        while (!orphan_caches.compare_exchange_weak(cache->next_, cache, std::memory_order_release,
                                                    std::memory_order_relaxed)) {
        }
    }
};
thread_local OrphanOnExit orphan_on_exit;

// Compares the capsule's cache with this thread's own and touches it only when they are the same: any
// other cache may be in use on its thread right now, or already freed.
void release_cache(PyObject* capsule) {
    auto* cache = static_cast<ThreadCache*>(PyCapsule_GetPointer(capsule, CAPSULE_NAME));
    if (cache == nullptr || cache != current_thread_cache) return;
    current_thread_cache = nullptr;
    PyThreadState* state = PyThreadState_Get();
    released_in = {state, PyThreadState_GetID(state)};
    delete cache;
    free_orphan_caches();
}

}  // namespace

constinit thread_local ThreadCache* current_thread_cache = nullptr;
constinit std::atomic<ThreadCache*> orphan_caches{nullptr};

void free_orphan_caches() {
    if (orphan_caches.load(std::memory_order_relaxed) == nullptr) return;
    ThreadCache* orphan = orphan_caches.exchange(nullptr, std::memory_order_acquire);
    while (orphan != nullptr) delete std::exchange(orphan, orphan->next_);
}

// Failing here only costs speed, so the error is dropped and the caller goes without a cache.
ThreadCache* make_thread_cache() {
    free_orphan_caches();
    if (released_in.is_current()) return nullptr;
    PyObject* dict = PyThreadState_GetDict();  // borrowed; nullptr without an exception if unavailable
    if (dict == nullptr) return nullptr;
    auto* cache = new (std::nothrow) ThreadCache;
    if (cache == nullptr) return nullptr;
    PyObject* capsule = PyCapsule_New(cache, CAPSULE_NAME, release_cache);
    if (capsule == nullptr) {
        delete cache;
        PyErr_Clear();
        return nullptr;
    }
    if (PyDict_SetItemString(dict, PrivateKey(CAPSULE_NAME).text, capsule) < 0) {
        Py_DECREF(capsule);  // the cache is not yet this thread's, so its capsule leaves it alone
        delete cache;
        PyErr_Clear();
        return nullptr;
    }
    Py_DECREF(capsule);
    orphan_on_exit.armed = true;  // made on first use: its destructor hands the cache on if it is still here
    current_thread_cache = cache;
    return cache;
}

bool ThreadCache::grow() {
    constexpr std::size_t FIRST_CAPACITY = 1024;
    static_assert(MOVE_BLOCKS % FIRST_CAPACITY == 0 && std::has_single_bit(MOVE_BLOCKS / FIRST_CAPACITY));
    if (capacity_ == MOVE_BLOCKS) return false;
    const std::size_t capacity = capacity_ == 0 ? FIRST_CAPACITY : capacity_ * 2;
    void* grown = PyMem_RawRealloc(blocks_, capacity * sizeof(void*));
    if (grown == nullptr) return false;  // the old array stays as it was
    blocks_ = static_cast<void**>(grown);
    capacity_ = capacity;
    return true;
}

void ThreadCache::keep_move_block_growing(void* block) {
    if (!grow()) {
        PyObject_Free(block);
        return;
    }
    blocks_[block_count_++] = block;
}

ThreadCache::~ThreadCache() {
    while (block_count_ > 0) PyObject_Free(blocks_[--block_count_]);
    PyMem_RawFree(blocks_);
}

}  // namespace vondrel::python
