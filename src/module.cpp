// The module vondrel: its single-phase initialisation, hello_world and the FatalBoardError class.
#include "binding.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace vondrel::python {

namespace {

// The module of this process and the interpreter that made it. The types are static and the records know
// nothing of interpreters, so one interpreter owns the module and every later initialisation in it gets
// the same object back. Both are written once, by the one initialisation that moves module_state from
// NOT_CREATED to CREATING, and read only after module_state is seen CREATED.
enum ModuleState : int { NOT_CREATED, CREATING, CREATED };
std::atomic<int> module_state{NOT_CREATED};
PyObject* module_object = nullptr;
std::int64_t module_interpreter = -1;

std::atomic<PyObject*> fatal_board_error{nullptr};

// Written to file descriptor 1 itself, past sys.stdout and its buffer.
PyObject* hello_world(PyObject*, PyObject*) {
    const int error = write_fully(1, "Hello World!\n");
    if (error != 0) {
        errno = error;
        return PyErr_SetFromErrno(PyExc_OSError);
    }
    Py_RETURN_NONE;
}

PyMethodDef MODULE_FUNCTIONS[] = {
    {"hello_world", hello_world, METH_NOARGS, "hello_world()\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// m_size 0: no per-module state, and a later initialisation calls PyInit_vondrel again instead of copying
// the first module's dictionary, which lets it hand back the same object or refuse another interpreter.
PyModuleDef MODULE_DEFINITION = {
    PyModuleDef_HEAD_INIT, "vondrel", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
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

// Members in this order: Board, Move, hello_world.
PyObject* create_module() {
    PyObject* module = PyModule_Create(&MODULE_DEFINITION);
    if (module == nullptr) return nullptr;
    if (declare_gil_not_needed(module) < 0 || add_type(module, "Board", &BoardType, ready_board_type) < 0 ||
        add_type(module, "Move", &MoveType, ready_move_type) < 0 ||
        PyModule_AddFunctions(module, MODULE_FUNCTIONS) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

}  // namespace

// Creating the class runs Python code (the collector, a finalizer that fails on a Board), so no lock is
// held meanwhile: each caller that finds no class makes a candidate, the first to publish it wins, and the
// others drop theirs. A nested call during the creation thus makes its own class instead of waiting.
PyObject* fatal_board_error_type() {
    PyObject* published = fatal_board_error.load(std::memory_order_acquire);
    if (published != nullptr) return published;
    // A dotted name gives the class its __module__; deriving from BaseException keeps it out of
    // `except Exception`.
    PyObject* candidate = PyErr_NewException("vondrel.FatalBoardError", PyExc_BaseException, nullptr);
    if (candidate == nullptr) return nullptr;
    if (fatal_board_error.compare_exchange_strong(published, candidate, std::memory_order_acq_rel,
                                                  std::memory_order_acquire))
        return candidate;
    Py_DECREF(candidate);
    return published;
}

}  // namespace vondrel::python

// The import system runs one initialisation at a time for a name, so a second one meeting CREATING is a
// re-entry (Python code run by the first, importing vondrel anew) or another interpreter: it is refused
// rather than made to wait for a creation that may be waiting for it.
PyMODINIT_FUNC PyInit_vondrel() {
    using namespace vondrel::python;
    const std::int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (interpreter == -1) return nullptr;
    int state = module_state.load(std::memory_order_acquire);
    if (state == NOT_CREATED &&
        module_state.compare_exchange_strong(state, CREATING, std::memory_order_acquire)) {
        PyObject* module = create_module();
        if (module == nullptr) {
            module_state.store(NOT_CREATED, std::memory_order_release);
            return nullptr;
        }
        module_object = Py_NewRef(module);
        module_interpreter = interpreter;
        module_state.store(CREATED, std::memory_order_release);
        return module;
    }
    if (state == CREATING) {
        PyErr_SetString(PyExc_ImportError, "vondrel is being initialised by another import");
        return nullptr;
    }
    if (interpreter != module_interpreter) {
        PyErr_SetString(PyExc_ImportError,
                        "vondrel is already loaded in another interpreter of this process");
        return nullptr;
    }
    return Py_NewRef(module_object);
}
