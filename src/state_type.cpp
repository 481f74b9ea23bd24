// The Python class BoardState: a snapshot of what a move changes. Python code never receives one, so the
// class has no constructor, attribute, method or documentation, and is readied only when first asked for.
#include "binding.hpp"

#include <memory>

namespace vondrel::python {

namespace {

void state_dealloc(PyObject* self) {
    std::destroy_at(&reinterpret_cast<StateObject*>(self)->record);
    Py_TYPE(self)->tp_free(self);
}

}  // namespace

// No tp_new: readying a static type without one makes it refuse instantiation from Python.
PyTypeObject StateType = [] {
    PyTypeObject type = new_static_type();
    type.tp_name = "BoardState";
    type.tp_basicsize = sizeof(StateObject);
    type.tp_itemsize = 0;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_dealloc = state_dealloc;
    return type;
}();

int ready_state_type() {
    if (PyType_HasFeature(&StateType, Py_TPFLAGS_READY)) return 0;
    return PyType_Ready(&StateType);
}

}  // namespace vondrel::python
