// The module vondrel: its single-phase initialisation, hello_world and the FatalBoardError class.
#include "binding.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

namespace vondrel::python {

namespace {

// Which interpreter owns the module. The types are static and the records know nothing of interpreters, so
// one interpreter at a time has the module: every later initialisation in it gets the same object back,
// and another interpreter is refused until the owner's module object is gone (the owner ended, or the
// import that made it was refused after the initialisation returned). One word holds the state and the
// number of the ownership, so that the end of an old owner, told late, cannot end a newer one.
enum OwnerState : std::uint64_t { NOT_CREATED, CREATING, CREATED };
constexpr std::uint64_t STATE_BITS = 2;
constexpr std::uint64_t STATE_MASK = (1u << STATE_BITS) - 1;
std::atomic<std::uint64_t> owner_word{NOT_CREATED};
// Written before owner_word says CREATED, read after it was seen so. Borrowed: the owner's import system
// holds the module, and its m_free says when the module goes.
std::atomic<PyObject*> owner_module{nullptr};

OwnerState state_of(std::uint64_t word) { return static_cast<OwnerState>(word & STATE_MASK); }
std::uint64_t ownership_of(std::uint64_t word) { return word >> STATE_BITS; }
std::uint64_t make_word(std::uint64_t ownership, OwnerState state) { return ownership << STATE_BITS | state; }

// Ends the ownership numbered `ownership` if it is the current one; a later ownership stays.
void end_ownership(std::uint64_t ownership) {
    std::uint64_t word = make_word(ownership, CREATED);
    if (owner_word.compare_exchange_strong(word, make_word(ownership, NOT_CREATED),
                                           std::memory_order_acq_rel))
        owner_module.store(nullptr, std::memory_order_relaxed);
}

// The owner's mark in its interpreter's dictionary, which the interpreter clears when it ends, after its
// modules: it ends the ownership even when something kept the module object alive past its interpreter.
// It also tells the owner from a later interpreter that reuses its number (one made after
// Py_Finalize() and Py_Initialize(), say), whose dictionary is a new one.
constexpr char OWNER_CAPSULE[] = "vondrel.owner";

// The capsule holds the number on the heap, as its own.
void end_ownership_of_capsule(PyObject* capsule) {
    const auto* ownership = static_cast<const std::uint64_t*>(PyCapsule_GetPointer(capsule, OWNER_CAPSULE));
    if (ownership == nullptr) return;
    end_ownership(*ownership);
    delete ownership;
}

// The number of the ownership whose mark the interpreter holds, 0 for none; -1 with an exception set
// when the lookup failed.
std::int64_t marked_ownership(PyObject* interpreter_dict) {
    PyObject* capsule = dict_item(interpreter_dict, PrivateKey(OWNER_CAPSULE).text);
    if (capsule == nullptr) return PyErr_Occurred() ? -1 : 0;
    const auto* ownership = static_cast<const std::uint64_t*>(PyCapsule_GetPointer(capsule, OWNER_CAPSULE));
    const std::int64_t marked = ownership != nullptr ? static_cast<std::int64_t>(*ownership) : 0;
    Py_DECREF(capsule);
    if (ownership == nullptr) PyErr_Clear();  // another object under the key: not a mark of this module
    return marked;
}

bool mark_owner(PyObject* interpreter_dict, std::uint64_t ownership) {
    auto* number = new (std::nothrow) std::uint64_t{ownership};
    if (number == nullptr) {
        PyErr_NoMemory();
        return false;
    }
    PyObject* capsule = PyCapsule_New(number, OWNER_CAPSULE, end_ownership_of_capsule);
    if (capsule == nullptr) {
        delete number;
        return false;
    }
    // Replacing an older mark ends nothing: its ownership has ended already.
    const int stored = PyDict_SetItemString(interpreter_dict, PrivateKey(OWNER_CAPSULE).text, capsule);
    Py_DECREF(capsule);
    return stored == 0;
}

// The owner's module object goes: its interpreter ended, or the import that made it was refused.
void release_module(void* module) {
    const std::uint64_t word = owner_word.load(std::memory_order_acquire);
    if (state_of(word) == CREATED && owner_module.load(std::memory_order_relaxed) == module)
        end_ownership(ownership_of(word));
}

// Written to file descriptor 1 itself, past sys.stdout and its buffer.
PyObject* hello_world(PyObject*, PyObject*) {
    const int error = write_fully(1, "Hello World!\n");
    if (error != 0) {
        errno = error;
        return PyErr_SetFromErrno(PyExc_OSError);
    }
    Py_RETURN_NONE;
}

PyMethodDef HELLO_WORLD = {"hello_world", hello_world, METH_NOARGS, "hello_world()\n--\n\n"};

// m_size 0: no per-module state, and a later initialisation calls PyInit_vondrel again instead of copying
// the first module's dictionary, which lets it hand back the same object or refuse another interpreter.
PyModuleDef MODULE_DEFINITION = {
    PyModuleDef_HEAD_INIT, "vondrel", "", 0, nullptr, nullptr, nullptr, nullptr, release_module,
};

// Every piece of state the module shares between calls is atomic, per object, per thread or created once
// under a guard, so a free-threaded interpreter may keep the GIL off when it imports the module.
int declare_gil_not_needed([[maybe_unused]] PyObject* module) {
#ifdef Py_GIL_DISABLED
    return PyUnstable_Module_SetGIL(module, Py_MOD_GIL_NOT_USED);
#else
    return 0;
#endif
}

int add_type(PyObject* module, const char* name, PyTypeObject* type, int (*ready)()) {
    if (ready() < 0) return -1;
    return PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type));
}

// Without the module as its self: a function that held it would make a cycle, and the module would outlive
// its last holder until the next collection, and its ownership with it.
int add_function(PyObject* module, PyMethodDef* definition) {
    PyObject* name = PyModule_GetNameObject(module);
    if (name == nullptr) return -1;
    PyObject* function = PyCFunction_NewEx(definition, nullptr, name);
    Py_DECREF(name);
    if (function == nullptr) return -1;
    const int added = PyModule_AddObjectRef(module, definition->ml_name, function);
    Py_DECREF(function);
    return added;
}

// The ownership under which the types were last readied; 0 before the first.
std::uint64_t types_readied_for = 0;
// What the ended owners' readying made (the types' dictionaries, their method resolution orders). It is
// never released: it may hold what its interpreter freed when it ended. Kept here, it is memory that stays
// in use rather than a leak; the list itself is never destroyed either, since the leak check at exit runs
// after static destructors.
std::vector<PyTypeObject>* retired_types = nullptr;

void renew_types() {
    retired_types->push_back(BoardType);
    retired_types->push_back(MoveType);
    retired_types->push_back(StateType);
    renew_board_type();
    renew_move_type();
    renew_state_type();
}

// Members in this order: Board, Move, hello_world. A new owner readies the types anew, from their
// definitions, and leaves what the ended owner's readying made to that owner.
PyObject* create_module(std::uint64_t ownership) {
    if (types_readied_for != 0 && types_readied_for != ownership) {
        try {
            if (retired_types == nullptr) retired_types = new std::vector<PyTypeObject>;
            retired_types->reserve(retired_types->size() + 3);
        } catch (const std::bad_alloc&) {
            PyErr_NoMemory();
            return nullptr;
        }
        renew_types();
    }
    types_readied_for = ownership;
    PyObject* module = PyModule_Create(&MODULE_DEFINITION);
    if (module == nullptr) return nullptr;
    if (declare_gil_not_needed(module) < 0 || add_type(module, "Board", &BoardType, ready_board_type) < 0 ||
        add_type(module, "Move", &MoveType, ready_move_type) < 0 || add_function(module, &HELLO_WORLD) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

}  // namespace

// The class belongs to the interpreter that raises it, so it lives in that interpreter's dictionary and goes
// with it. Creating it runs Python code (the collector, a finalizer that fails on a Board), so no lock is
// held meanwhile: each caller that finds no class makes a candidate, the first to store it wins, and the
// others drop theirs. A nested call during the creation thus makes its own class instead of waiting.
PyObject* fatal_board_error_type() {
    PyObject* interpreter_dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (interpreter_dict == nullptr) return PyErr_NoMemory();
    const PrivateKey key("vondrel.FatalBoardError");
    PyObject* stored = dict_item(interpreter_dict, key.text);
    if (stored != nullptr || PyErr_Occurred()) return stored;
    // A dotted name gives the class its __module__; deriving from BaseException keeps it out of
    // `except Exception`.
    PyObject* candidate = PyErr_NewException("vondrel.FatalBoardError", PyExc_BaseException, nullptr);
    if (candidate == nullptr) return nullptr;
    PyObject* winner = dict_set_default(interpreter_dict, key.text, candidate);
    Py_DECREF(candidate);
    return winner;
}

}  // namespace vondrel::python

// The import system runs one initialisation at a time for a name in an interpreter, so a second one meeting
// CREATING is a re-entry (Python code run by the first, importing vondrel anew) or another interpreter: it
// is refused rather than made to wait for a creation that may be waiting for it.
PyMODINIT_FUNC PyInit_vondrel() {
    using namespace vondrel::python;
    PyObject* interpreter_dict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (interpreter_dict == nullptr) return PyErr_NoMemory();
    for (;;) {
        std::uint64_t word = owner_word.load(std::memory_order_acquire);
        const std::uint64_t ownership = ownership_of(word);
        if (state_of(word) == CREATING) {
            PyErr_SetString(PyExc_ImportError, "vondrel is being initialised by another import");
            return nullptr;
        }
        if (state_of(word) == CREATED) {
            const std::int64_t marked = marked_ownership(interpreter_dict);
            if (marked < 0) return nullptr;
            if (static_cast<std::uint64_t>(marked) != ownership) {
                PyErr_SetString(PyExc_ImportError,
                                "vondrel is already loaded in another interpreter of this process");
                return nullptr;
            }
            PyObject* module = owner_module.load(std::memory_order_relaxed);
            // A module whose count is 0 is being destroyed (a weak reference's callback imports anew) and
            // is not handed out again: its ownership ends here, and a new module is made.
            if (module != nullptr && Py_REFCNT(module) > 0 &&
                owner_word.load(std::memory_order_acquire) == word)
                return Py_NewRef(module);
            end_ownership(ownership);
            continue;
        }
        const std::uint64_t next = ownership + 1;
        if (!owner_word.compare_exchange_strong(word, make_word(next, CREATING), std::memory_order_acquire))
            continue;
        PyObject* module = create_module(next);
        if (module != nullptr && !mark_owner(interpreter_dict, next)) Py_CLEAR(module);
        if (module == nullptr) {
            owner_word.store(make_word(next, NOT_CREATED), std::memory_order_release);
            return nullptr;
        }
        owner_module.store(module, std::memory_order_relaxed);
        owner_word.store(make_word(next, CREATED), std::memory_order_release);
        return module;
    }
}
