// The module vondrel: its single-phase initialisation, hello_world and the FatalBoardError class.
#include "binding.hpp"

#include <cerrno>
#include <cstdint>

namespace vondrel::python {

namespace {

// The module of this process and the interpreter that made it. The types are static and the records know
// nothing of interpreters, so one interpreter owns the module and every later initialisation in it gets
// the same object back.
PyObject* module_object = nullptr;
std::int64_t module_interpreter = -1;

PyObject* fatal_board_error = nullptr;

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

int add_type(PyObject* module, const char* name, PyTypeObject* type, int (*ready)()) {
    if (ready() < 0) return -1;
    return PyModule_AddObjectRef(module, name, reinterpret_cast<PyObject*>(type));
}

// Members in this order: Board, Move, hello_world.
PyObject* create_module() {
    PyObject* module = PyModule_Create(&MODULE_DEFINITION);
    if (module == nullptr) return nullptr;
    if (add_type(module, "Board", &BoardType, ready_board_type) < 0 ||
        add_type(module, "Move", &MoveType, ready_move_type) < 0 ||
        PyModule_AddFunctions(module, MODULE_FUNCTIONS) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}

}  // namespace

PyObject* fatal_board_error_type() {
    if (fatal_board_error == nullptr) {
        // A dotted name gives the class its __module__; deriving from BaseException keeps it out of
        // `except Exception`.
        fatal_board_error = PyErr_NewException("vondrel.FatalBoardError", PyExc_BaseException, nullptr);
    }
    return fatal_board_error;
}

}  // namespace vondrel::python

PyMODINIT_FUNC PyInit_vondrel() {
    using namespace vondrel::python;
    const std::int64_t interpreter = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (interpreter == -1) return nullptr;
    if (module_object != nullptr) {
        if (interpreter != module_interpreter) {
            PyErr_SetString(PyExc_ImportError,
                            "vondrel is already loaded in another interpreter of this process");
            return nullptr;
        }
        return Py_NewRef(module_object);
    }
    PyObject* module = create_module();
    if (module == nullptr) return nullptr;
    module_object = Py_NewRef(module);
    module_interpreter = interpreter;
    return module;
}
