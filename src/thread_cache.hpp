// What a thread keeps between calls so that building move lists allocates little: the memory of Move
// objects that died on it, and the room of a legal list. Nothing in it refers to a live object.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>

#include "board/compiler.hpp"
#include "board/legal.hpp"

namespace vondrel::python {

class ThreadCache;

// Caches whose threads ended before anything freed them, linked through their `next_`, and what frees
// them (thread_cache.cpp).
extern constinit std::atomic<ThreadCache*> orphan_caches;
VONDREL_COLD void free_orphan_caches();

class ThreadCache {
public:
    // Enough for a thousand lists dying at once (2 MiB of Moves and 0.5 MiB of their addresses on a build
    // with the GIL): a batch of positions' moves, collected and then dropped, is built again without the
    // allocator.
    static constexpr std::size_t MOVE_BLOCKS = 65536;

    ThreadCache() = default;
    ThreadCache(const ThreadCache&) = delete;
    ThreadCache& operator=(const ThreadCache&) = delete;
    ~ThreadCache();  // returns the kept blocks with PyObject_Free, so it runs with a thread state

    // The memory of a dead Move, or nullptr when none is kept.
    void* take_move_block() { return block_count_ > 0 ? blocks_[--block_count_] : nullptr; }
    // Up to `wanted` blocks at once, the caller's from now on. The span is the cache's own room: read it
    // before anything can keep a block on this thread again.
    std::span<void* const> take_move_blocks(std::size_t wanted) {
        const std::size_t taken = std::min(wanted, block_count_);
        block_count_ -= taken;
        return {blocks_ + block_count_, taken};
    }
    // Keeps a dead Move's memory for a later Move, or frees it with PyObject_Free when the cache is full.
    void keep_move_block(void* block) {
        if (block_count_ < capacity_) [[likely]] {
            blocks_[block_count_++] = block;
            return;
        }
        keep_move_block_growing(block);
    }

    // The room of a legal list (24 KiB, too much for the C stack of a small thread), kept for this thread's
    // next legal_moves() call. A call takes it and gives it back when done, so that a call made meanwhile on
    // this thread (a finalizer run while the list is converted) finds none and makes its own.
    // Each legal list also frees what ended threads left: a thread's first cache may have been made while
    // its thread state was torn down, and then nothing on that thread can free it.
    std::unique_ptr<LegalMoves> take_legal_moves() {
        if (orphan_caches.load(std::memory_order_relaxed) != nullptr) [[unlikely]]
            free_orphan_caches();
        return std::move(legal_moves_);
    }
    void keep_legal_moves(std::unique_ptr<LegalMoves> moves) {
        if (legal_moves_ == nullptr) legal_moves_ = std::move(moves);
    }

private:
    // Out of line, so that the common case above, run for every Move that dies, saves no registers.
    VONDREL_COLD void keep_move_block_growing(void* block);
    bool grow();  // doubles the room for blocks up to MOVE_BLOCKS; false when it cannot

    // Not linked through the blocks themselves: on a free-threaded build another thread may still be
    // reading a dead object's reference count through a stale pointer, so a dead block keeps its header.
    // An array also lets the next blocks' addresses be known without touching the blocks, which matters
    // when a thousand lists died long ago and their memory has left the processor's caches.
    std::size_t block_count_ = 0;
    std::size_t capacity_ = 0;
    void** blocks_ = nullptr;  // from PyMem_RawRealloc, which needs no thread state
    std::unique_ptr<LegalMoves> legal_moves_;

public:
    ThreadCache* next_ = nullptr;  // the next cache whose thread ended with it (thread_cache.cpp)
};

// The fast way to this thread's cache; see thread_cache.cpp for who owns it.
extern constinit thread_local ThreadCache* current_thread_cache;

ThreadCache* make_thread_cache();

// This thread's cache, made on first use; nullptr when the thread cannot have one (its thread state is
// being torn down, or memory ran short), in which case a call allocates everything afresh. Never sets an
// exception.
inline ThreadCache* thread_cache() {
    ThreadCache* cache = current_thread_cache;
    return cache != nullptr ? cache : make_thread_cache();
}

// This thread's cache if it already has one; never makes one.
inline ThreadCache* existing_thread_cache() { return current_thread_cache; }

}  // namespace vondrel::python
