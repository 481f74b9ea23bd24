// What the three Python types share: their object layouts, the borrow guards, the argument binder, the
// conversions of arguments and results, and the translation of core failures into Python exceptions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "board/board.hpp"
#include "board/error.hpp"
#include "board/legal.hpp"
#include "board/move.hpp"

namespace vondrel::python {

// ---- Object layouts ------------------------------------------------------------------------------------

// 0: free; n > 0: held by n readers; EXCLUSIVE: held by one writer. Atomic, because without the GIL two
// threads may borrow one object at once: each change is one compare-and-exchange, so a conflict is seen
// and refused rather than torn. Taking a borrow acquires and releasing it releases, so a writer's changes
// to the record are visible to whoever borrows the object next.
using BorrowCount = std::int32_t;
using BorrowState = std::atomic<BorrowCount>;
inline constexpr BorrowCount EXCLUSIVE = -1;
static_assert(BorrowState::is_always_lock_free);

// Each object holds its record by value, constructed in place after the header and destroyed explicitly.
struct BoardObject {
    PyObject ob_base;
    BorrowState borrow;
    Board record;
};

struct MoveObject {
    PyObject ob_base;
    BorrowState borrow;
    Move record;
};

struct StateObject {
    PyObject ob_base;
    BorrowState borrow;
    BoardState record;
};

extern PyTypeObject BoardType;
extern PyTypeObject MoveType;
extern PyTypeObject StateType;

// A zeroed type object with the interpreter's own header for a static type; the rest is filled by its file.
PyTypeObject new_static_type();

int ready_board_type();  // PyType_Ready, once; 0 or -1 with an exception set
int ready_move_type();
int ready_state_type();  // not at import: the first _restore call readies it
// Each type as it was before PyType_Ready, for a new owner of the module: what readying put into a type
// belongs to the interpreter that did it, which has ended (3.14 frees the names in the type's dictionary
// when the interpreter is finalized).
void renew_board_type();
void renew_move_type();
void renew_state_type();

class ThreadCache;

// A new Move object holding a copy of move; the cheapest allocation there is, as result lists are all Moves.
PyObject* new_move_object(const Move& move);
// The same in memory that is already a Move's block (from the thread's cache or PyObject_Malloc); cannot
// fail and runs no Python code.
PyObject* init_move_object(void* block, const Move& move);

// The FatalBoardError class of the running interpreter, created on first use: a new reference, or nullptr
// with an exception set if that fails.
PyObject* fatal_board_error_type();

// ---- Dictionaries that others share ---------------------------------------------------------------------

// A key of this copy of the module in a dictionary that the whole process shares (a thread's or an
// interpreter's): the name and the address of this copy, so that two copies loaded at once (another build
// beside the installed one, say) never take each other's entries.
struct PrivateKey {
    char text[96];
    explicit PrivateKey(const char* name);
};

// A new reference to the value under key, or nullptr: absent, or with an exception set.
PyObject* dict_item(PyObject* dict, const char* key);
// The value under key, stored first when there is none: a new reference, or nullptr with an exception set.
PyObject* dict_set_default(PyObject* dict, const char* key, PyObject* value);

// ---- Borrows -------------------------------------------------------------------------------------------

// Sets RuntimeError for a borrow that the object's state refuses; state is the count that was seen.
void raise_borrow_conflict(PyObject* owner, BorrowCount state);

// A new object's borrow state: free. The memory is raw, so the atomic is constructed in place.
inline void init_borrow(BorrowState& borrow) { new (&borrow) BorrowState(0); }

// One change of a borrow state from expected to desired, as compare_exchange_strong does it. With the
// GIL every change is made under it (the module runs in one interpreter only), so a load and a store
// cannot interleave with another thread's change, and only a free-threaded build pays for the locked
// instruction.
inline bool change_borrow(BorrowState& borrow, BorrowCount& expected, BorrowCount desired) {
#ifdef Py_GIL_DISABLED
    return borrow.compare_exchange_strong(expected, desired, std::memory_order_acquire,
                                          std::memory_order_relaxed);
#else
    const BorrowCount seen = borrow.load(std::memory_order_acquire);
    if (seen != expected) {
        expected = seen;
        return false;
    }
    borrow.store(desired, std::memory_order_release);
    return true;
#endif
}

// One more reader, unless a writer holds the object; `seen` is the state found. With the GIL this is one
// load, one test and one store, for the reason above.
inline bool add_reader(BorrowState& borrow, BorrowCount& seen) {
#ifdef Py_GIL_DISABLED
    seen = borrow.load(std::memory_order_relaxed);
    do {
        if (seen == EXCLUSIVE) return false;
    } while (!change_borrow(borrow, seen, seen + 1));
    return true;
#else
    seen = borrow.load(std::memory_order_acquire);
    if (seen == EXCLUSIVE) return false;
    borrow.store(seen + 1, std::memory_order_release);
    return true;
#endif
}

inline void drop_reader(BorrowState& borrow) {
#ifdef Py_GIL_DISABLED
    borrow.fetch_sub(1, std::memory_order_release);
#else
    borrow.store(borrow.load(std::memory_order_relaxed) - 1, std::memory_order_release);
#endif
}

// A reader's hold on an object for one call; refused while a writer holds it. Released on every exit.
template <class Object>
class SharedBorrow {
public:
    explicit SharedBorrow(PyObject* owner) : object_(reinterpret_cast<Object*>(owner)) {
        BorrowCount seen = 0;
        if (!add_reader(object_->borrow, seen)) refuse(owner, seen);
    }
    ~SharedBorrow() {
        if (object_ != nullptr) drop_reader(object_->borrow);
    }
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;

    explicit operator bool() const { return object_ != nullptr; }
    const auto& record() const { return object_->record; }

private:
    VONDREL_COLD void refuse(PyObject* owner, BorrowCount seen) {
        raise_borrow_conflict(owner, seen);
        object_ = nullptr;
    }

    Object* object_;
};

// A writer's hold on an object for one call; refused while anyone holds it. Released on every exit.
template <class Object>
class ExclusiveBorrow {
public:
    explicit ExclusiveBorrow(PyObject* owner) : object_(reinterpret_cast<Object*>(owner)) {
        BorrowCount seen = 0;
        if (!change_borrow(object_->borrow, seen, EXCLUSIVE)) {
            raise_borrow_conflict(owner, seen);
            object_ = nullptr;
        }
    }
    ~ExclusiveBorrow() {
        if (object_ != nullptr) object_->borrow.store(0, std::memory_order_release);
    }
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

    explicit operator bool() const { return object_ != nullptr; }
    auto& record() const { return object_->record; }

private:
    Object* object_;
};

// ---- Binding -------------------------------------------------------------------------------------------

// The parameters of a callable: its name for messages, the parameter names, how many leading ones are
// required. Every parameter may be given by position or by keyword.
template <std::size_t N>
struct Parameters {
    const char* function;
    std::array<const char*, N> names;
    std::size_t required = N;
};

// Matches a METH_FASTCALL | METH_KEYWORDS call to the parameters, with CPython's TypeError texts.
// values[i] becomes the argument of parameter i, or nullptr for an optional one left out.
bool bind_arguments(const char* function, const char* const* names, Py_ssize_t count, Py_ssize_t required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** values);

template <std::size_t N>
VONDREL_INLINE bool bind(const Parameters<N>& parameters, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames, std::array<PyObject*, N>& values) {
    // Most calls give their arguments by position, every required one there: then there is nothing to
    // check, and the optional ones left out are nullptr.
    if (kwnames == nullptr && nargs >= static_cast<Py_ssize_t>(parameters.required) &&
        nargs <= static_cast<Py_ssize_t>(N)) {
        for (std::size_t i = 0; i < N; ++i)
            values[i] = static_cast<Py_ssize_t>(i) < nargs ? args[i] : nullptr;
        return true;
    }
    return bind_arguments(parameters.function, parameters.names.data(), static_cast<Py_ssize_t>(N),
                          static_cast<Py_ssize_t>(parameters.required), args, nargs, kwnames, values.data());
}

// ---- Argument conversions ------------------------------------------------------------------------------

// Who receives a value, for the messages: parameter `name` of `function`, or the attribute `name`.
struct Target {
    const char* function;  // nullptr for an attribute
    const char* name;
};

template <std::size_t N>
Target parameter(const Parameters<N>& parameters, std::size_t index) {
    return {parameters.function, parameters.names[index]};
}
inline Target attribute(const char* name) { return {nullptr, name}; }

// Each returns false with the Python exception set when the value does not convert.
bool to_u8(PyObject* value, Target target, std::uint8_t& out);
bool to_u32(PyObject* value, Target target, std::uint32_t& out);
bool to_u64(PyObject* value, Target target, std::uint64_t& out);
// Any text but one character that has a UTF-8 form: the checks and the messages, out of line.
bool to_char_checked(PyObject* value, Target target, char32_t& out);
// One character other than a lone surrogate always has a UTF-8 form, so the common case is read where it
// stands, inline; every other text takes the checks.
inline bool to_char(PyObject* value, Target target, char32_t& out) {
    if (PyUnicode_Check(value) && PyUnicode_GET_LENGTH(value) == 1) {
        const Py_UCS4 c = PyUnicode_READ_CHAR(value, 0);
        if (c < 0xD800 || c > 0xDFFF) {
            out = static_cast<char32_t>(c);
            return true;
        }
    }
    return to_char_checked(value, target, out);
}
bool to_optional_char(PyObject* value, Target target, char32_t& out);  // None or missing: NO_PROMOTION
bool to_bool(PyObject* value, Target target, bool& out);
// None or missing: DEFAULT_FEN. A str's text is its own UTF-8 form, which lives as long as the str.
bool to_optional_text(PyObject* value, Target target, std::string_view& out);
bool to_board_state(PyObject* value, Target target, BoardState& out);  // a copy, read under a shared borrow

// A Move argument, held under a shared borrow of that Move until the call returns.
class MoveArgument {
public:
    bool convert(PyObject* value, Target target);
    // Read only after convert() returned true, which leaves borrow_ engaged.
    // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
    const Move& value() const { return borrow_->record(); }

private:
    std::optional<SharedBorrow<MoveObject>> borrow_;
};

// ---- Results -------------------------------------------------------------------------------------------

PyObject* new_text(std::string_view text);
// A new str of `size` ASCII characters, which write(char*) fills: the bytes go straight into the str, with
// no decoding on the way. The caller guarantees that every byte written is below 0x80.
template <class Write>
PyObject* new_ascii_text(std::size_t size, Write&& write) {
    PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(size), 127);
    if (text == nullptr) return nullptr;
    write(static_cast<char*>(PyUnicode_DATA(text)));
    return text;
}
// A Move's text: ASCII, copied straight into its str, unless the promotion letter is not.
inline PyObject* new_uci_text(const UciText& text) {
    const std::string_view bytes = text.view();
    if (!text.is_ascii()) return new_text(bytes);
    return new_ascii_text(bytes.size(), [&](char* out) { bytes.copy(out, bytes.size()); });
}
PyObject* new_char_or_none(char32_t c);  // NO_PROMOTION gives None
// A new list of new Moves.
PyObject* new_move_list(std::span<const Move> moves);

// ---- Failures ------------------------------------------------------------------------------------------

// Writes the diagnostic line to standard error and sets FatalBoardError with the failure's text.
void raise_board_error(const BoardError& error);
void raise_unexpected_exception(const char* what);

// Thrown by a part of a call that has set its Python exception itself; run_core passes that on.
struct ExceptionSet {};

// Runs the core's part of a call. Whatever the core throws becomes the Python exception, and false.
template <class Operation>
bool run_core(Operation&& operation) noexcept {
    try {
        operation();
        return true;
    } catch (const ExceptionSet&) {
    } catch (const BoardError& error) {
        raise_board_error(error);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        raise_unexpected_exception(error.what());
    } catch (...) {
        raise_unexpected_exception("unknown exception");
    }
    return false;
}

// Writes all of text to the file descriptor, retrying after partial writes and interruptions.
// 0 when done, else the errno of the failed write.
int write_fully(int fd, std::string_view text);

// A METH_FASTCALL | METH_KEYWORDS function in the table's PyCFunction slot.
using FastcallKeywords = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
inline PyCFunction as_method(FastcallKeywords function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

}  // namespace vondrel::python
