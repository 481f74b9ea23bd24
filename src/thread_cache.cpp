#include "thread_cache.hpp"

#include <bit>
#include <new>

#include "binding.hpp"

namespace vondrel::python {

// Who owns a thread's cache. A C++ thread_local object would be destroyed when the OS thread ends, after
// the interpreter has dropped the thread's state, and PyObject_Free may not be called then. So the cache
// is owned by a capsule in the thread state's dictionary, which the interpreter clears, on that thread and
// while the thread state is still usable, when the thread ends (or, at shutdown, for every thread). The
// thread_local pointer is only the fast way to it; the capsule's destructor resets it when it runs on the
// cache's own thread. A thread whose cache was released while its state is being torn down must not make a
// new one (it would stay in a dictionary nobody clears), so it remembers that state and goes without.
namespace {

constexpr char CAPSULE_NAME[] = "vondrel.thread_cache";

constinit thread_local PyThreadState* released_in = nullptr;  // the thread state whose cache was released

void release_cache(PyObject* capsule) {
    auto* cache = static_cast<ThreadCache*>(PyCapsule_GetPointer(capsule, CAPSULE_NAME));
    if (cache == current_thread_cache) {
        current_thread_cache = nullptr;
        released_in = PyThreadState_Get();
    }
    delete cache;
}

}  // namespace

constinit thread_local ThreadCache* current_thread_cache = nullptr;

// Failing here only costs speed, so the error is dropped and the caller goes without a cache.
ThreadCache* make_thread_cache() {
    if (PyThreadState_Get() == released_in) return nullptr;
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
    const int stored = PyDict_SetItemString(dict, PrivateKey(CAPSULE_NAME).text, capsule);
    Py_DECREF(capsule);  // on failure this releases the cache; it is not yet current, so nothing else changes
    if (stored < 0) {
        PyErr_Clear();
        return nullptr;
    }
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
