// The Python class BoardState: a snapshot of what a move changes. Python code never receives one, so the
// class has no constructor, attribute, method or documentation, and is readied only when first asked for.
#include "binding.hpp"

#include <atomic>
#include <memory>

namespace vondrel::python {

namespace {

void state_dealloc(PyObject* self) {
    std::destroy_at(&reinterpret_cast<StateObject*>(self)->record);
    Py_TYPE(self)->tp_free(self);
}

// No tp_new: readying a static type without one makes it refuse instantiation from Python.
PyTypeObject fresh_state_type() {
    PyTypeObject type = new_static_type();
    type.tp_name = "BoardState";
    type.tp_basicsize = sizeof(StateObject);
    type.tp_itemsize = 0;
    type.tp_flags = Py_TPFLAGS_DEFAULT;
    type.tp_dealloc = state_dealloc;
    return type;
}

enum Readiness : int { NOT_READY, READYING, READY };
std::atomic<int> state_type_readiness{NOT_READY};

}  // namespace

PyTypeObject StateType = fresh_state_type();

// One caller readies the type; PyType_Ready may run Python code, so no lock is held meanwhile. A caller
// that finds it being readied, by another thread or by the caller it interrupted, goes on without it: all
// it asks of the type is whether an object is of it, and no object of it exists before the type is ready
// (Python code cannot make one, and the module never hands one out).
int ready_state_type() {
    int readiness = state_type_readiness.load(std::memory_order_acquire);
    if (readiness != NOT_READY ||
        !state_type_readiness.compare_exchange_strong(readiness, READYING, std::memory_order_acquire))
        return 0;
    if (PyType_Ready(&StateType) < 0) {
        state_type_readiness.store(NOT_READY, std::memory_order_release);
        return -1;
    }
    state_type_readiness.store(READY, std::memory_order_release);
    return 0;
}

void renew_state_type() {
    StateType = fresh_state_type();
    state_type_readiness.store(NOT_READY, std::memory_order_release);
}

}  // namespace vondrel::python
