#include "binding.hpp"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>

#include "thread_cache.hpp"

namespace vondrel::python {

PyTypeObject new_static_type() {
    // The header that PyVarObject_HEAD_INIT gives a static type on this interpreter version.
    static const PyVarObject HEAD[] = {PyVarObject_HEAD_INIT(nullptr, 0)};
    PyTypeObject type{};
    type.ob_base = HEAD[0];
    return type;
}

void raise_borrow_conflict(PyObject* owner, BorrowCount state) {
    PyErr_Format(PyExc_RuntimeError, "%s is already borrowed%s", Py_TYPE(owner)->tp_name,
                 state == EXCLUSIVE ? " for writing" : "");
}

// ---- Dictionaries that others share ---------------------------------------------------------------------

PrivateKey::PrivateKey(const char* name) {
    static const char HERE = 0;
    std::snprintf(text, sizeof text, "%s.%p", name, static_cast<const void*>(&HERE));
}

// The interpreter versions that have them take strong references, which stay valid should another thread
// remove the entry meanwhile; the older ones run with the GIL held throughout.
PyObject* dict_item(PyObject* dict, const char* key) {
#if PY_VERSION_HEX >= 0x030D0000
    PyObject* value = nullptr;
    if (PyDict_GetItemStringRef(dict, key, &value) < 0) return nullptr;
    return value;
#else
    PyObject* name = PyUnicode_FromString(key);
    if (name == nullptr) return nullptr;
    PyObject* value = PyDict_GetItemWithError(dict, name);
    Py_DECREF(name);
    return Py_XNewRef(value);
#endif
}

PyObject* dict_set_default(PyObject* dict, const char* key, PyObject* value) {
    PyObject* name = PyUnicode_FromString(key);
    if (name == nullptr) return nullptr;
#if PY_VERSION_HEX >= 0x030D0000
    PyObject* stored = nullptr;
    const int found = PyDict_SetDefaultRef(dict, name, value, &stored);
    Py_DECREF(name);
    return found < 0 ? nullptr : stored;
#else
    PyObject* stored = PyDict_SetDefault(dict, name, value);
    Py_DECREF(name);
    return Py_XNewRef(stored);
#endif
}

// ---- Binding -------------------------------------------------------------------------------------------

namespace {

PyObject* find_keyword(const char* name, PyObject* kwnames, PyObject* const* kwvalues) {
    const Py_ssize_t count = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(kwnames, i), name) == 0) return kwvalues[i];
    }
    return nullptr;
}

Py_ssize_t parameter_index(PyObject* keyword, const char* const* names, Py_ssize_t count) {
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (PyUnicode_CompareWithASCIIString(keyword, names[i]) == 0) return i;
    }
    return -1;
}

// Every keyword must name a parameter that no positional argument has taken already.
bool check_keywords(const char* function, const char* const* names, Py_ssize_t count, Py_ssize_t nargs,
                    PyObject* kwnames) {
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t i = 0; i < nkw; ++i) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, i);
        const Py_ssize_t index = parameter_index(keyword, names, count);
        if (index < 0) {
            PyErr_Format(PyExc_TypeError, "'%U' is an invalid keyword argument for %s()", keyword, function);
            return false;
        }
        if (index < nargs) {
            PyErr_Format(PyExc_TypeError, "argument for %s() given by name ('%s') and position (%zd)",
                         function, names[index], index + 1);
            return false;
        }
    }
    return true;
}

}  // namespace

// The texts are CPython's own; the order of the checks is that of a Python function: too many positional
// arguments, then a bad keyword, then a missing parameter, so the message names the real mistake.
bool bind_arguments(const char* function, const char* const* names, Py_ssize_t count, Py_ssize_t required,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** values) {
    if (nargs > count) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %zd argument%s (%zd given)", function, count,
                     count == 1 ? "" : "s", nargs);
        return false;
    }
    const bool has_keywords = kwnames != nullptr && PyTuple_GET_SIZE(kwnames) > 0;
    if (has_keywords && !check_keywords(function, names, count, nargs, kwnames)) return false;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* value = nullptr;
        if (i < nargs) {
            value = args[i];
        } else if (has_keywords) {
            value = find_keyword(names[i], kwnames, args + nargs);
        }
        if (value == nullptr && i < required) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s' (pos %zd)", function, names[i],
                         i + 1);
            return false;
        }
        values[i] = value;
    }
    return true;
}

// ---- Argument conversions ------------------------------------------------------------------------------

namespace {

// CPython's name for a value's type in messages: "None" rather than "NoneType".
const char* type_name(PyObject* value) { return value == Py_None ? "None" : Py_TYPE(value)->tp_name; }

std::string describe(Target target) {
    if (target.function == nullptr) return std::string("attribute '") + target.name + "'";
    return std::string(target.function) + "() argument '" + target.name + "'";
}

bool raise_wrong_type(PyObject* value, Target target, const char* expected) {
    PyErr_Format(PyExc_TypeError, "%s must be %s, not %.50s", describe(target).c_str(), expected,
                 type_name(value));
    return false;
}

bool raise_out_of_range(Target target, unsigned long long maximum) {
    PyErr_Format(PyExc_OverflowError, "%s must be in 0..%llu", describe(target).c_str(), maximum);
    return false;
}

// An int, a bool or anything with __index__, in 0..maximum.
bool to_unsigned(PyObject* value, Target target, unsigned long long maximum, unsigned long long& out) {
    if (!PyLong_Check(value) && !PyIndex_Check(value)) return raise_wrong_type(value, target, "int");
    PyObject* index = PyLong_Check(value) ? Py_NewRef(value) : PyNumber_Index(value);
    if (index == nullptr) return false;
    const unsigned long long number = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        // Negative or wider than 64 bits: reported with the parameter's name and range instead.
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
        PyErr_Clear();
        return raise_out_of_range(target, maximum);
    }
    if (number > maximum) return raise_out_of_range(target, maximum);
    out = number;
    return true;
}

}  // namespace

bool to_u8(PyObject* value, Target target, std::uint8_t& out) {
    unsigned long long number = 0;
    if (!to_unsigned(value, target, std::numeric_limits<std::uint8_t>::max(), number)) return false;
    out = static_cast<std::uint8_t>(number);
    return true;
}

bool to_u32(PyObject* value, Target target, std::uint32_t& out) {
    unsigned long long number = 0;
    if (!to_unsigned(value, target, std::numeric_limits<std::uint32_t>::max(), number)) return false;
    out = static_cast<std::uint32_t>(number);
    return true;
}

bool to_u64(PyObject* value, Target target, std::uint64_t& out) {
    unsigned long long number = 0;
    if (!to_unsigned(value, target, std::numeric_limits<std::uint64_t>::max(), number)) return false;
    out = number;
    return true;
}

bool to_char_checked(PyObject* value, Target target, char32_t& out) {
    if (!PyUnicode_Check(value)) return raise_wrong_type(value, target, "str");
    // The text must have a UTF-8 form before its length counts: a lone surrogate fails here with the
    // interpreter's own UnicodeEncodeError.
    Py_ssize_t size = 0;
    if (PyUnicode_AsUTF8AndSize(value, &size) == nullptr) return false;
    const Py_ssize_t length = PyUnicode_GetLength(value);
    if (length != 1) {
        PyErr_Format(PyExc_ValueError, "%s must be a single character, not a str of length %zd",
                     describe(target).c_str(), length);
        return false;
    }
    out = static_cast<char32_t>(PyUnicode_ReadChar(value, 0));
    return true;
}

bool to_optional_char(PyObject* value, Target target, char32_t& out) {
    if (value == nullptr || value == Py_None) {
        out = NO_PROMOTION;
        return true;
    }
    return to_char(value, target, out);
}

bool to_bool(PyObject* value, Target target, bool& out) {
    if (value != Py_True && value != Py_False) return raise_wrong_type(value, target, "bool");
    out = value == Py_True;
    return true;
}

bool to_optional_text(PyObject* value, Target target, std::string_view& out) {
    if (value == nullptr || value == Py_None) {
        out = DEFAULT_FEN;
        return true;
    }
    if (!PyUnicode_Check(value)) return raise_wrong_type(value, target, "str or None");
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    if (utf8 == nullptr) return false;
    out = std::string_view(utf8, static_cast<std::size_t>(size));
    return true;
}

bool to_board_state(PyObject* value, Target target, BoardState& out) {
    if (ready_state_type() < 0) return false;
    if (!Py_IS_TYPE(value, &StateType)) return raise_wrong_type(value, target, "BoardState");
    SharedBorrow<StateObject> state(value);
    if (!state) return false;
    return run_core([&] { out = state.record(); });
}

bool MoveArgument::convert(PyObject* value, Target target) {
    if (!Py_IS_TYPE(value, &MoveType)) return raise_wrong_type(value, target, "Move");
    borrow_.emplace(value);
    if (!*borrow_) {
        borrow_.reset();
        return false;
    }
    return true;
}

// ---- Results -------------------------------------------------------------------------------------------

PyObject* new_text(std::string_view text) {
    // The core writes a lone surrogate as its three-byte form; surrogatepass reads that back.
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass");
}

PyObject* new_char_or_none(char32_t c) {
    if (c == NO_PROMOTION) Py_RETURN_NONE;
    return PyUnicode_FromOrdinal(static_cast<int>(c));
}

// The list comes first: making it may run the collector, and with it Python code that frees Moves on
// this thread into its cache, or even frees the cache (by deleting its entry in the thread's dictionary).
// So the cache is looked up only after it.
PyObject* new_move_list(std::span<const Move> moves) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(moves.size()));
    if (list == nullptr) return nullptr;
    ThreadCache* cache = thread_cache();
    std::size_t made = 0;
    const auto add = [&](void* block) {
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(made), init_move_object(block, moves[made]));
        ++made;
    };
    // Nothing below runs Python code, so no Move dies here to overwrite the blocks while they are read.
    if (cache != nullptr)
        for (void* block : cache->take_move_blocks(moves.size())) add(block);
    while (made < moves.size()) {
        void* block = PyObject_Malloc(sizeof(MoveObject));
        if (block == nullptr) {
            Py_DECREF(list);  // the slots not yet filled are NULL, which the list's release skips
            return PyErr_NoMemory();
        }
        add(block);
    }
    return list;
}

// ---- Failures ------------------------------------------------------------------------------------------

namespace {

// One write to a file descriptor; the Windows C library's takes and returns an int.
long long write_some(int fd, std::string_view text) {
#if defined(_WIN32)
    return _write(fd, text.data(), static_cast<unsigned>(std::min<std::size_t>(text.size(), INT_MAX)));
#else
    return ::write(fd, text.data(), text.size());
#endif
}

}  // namespace

int write_fully(int fd, std::string_view text) {
    while (!text.empty()) {
        const long long written = write_some(fd, text);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

namespace {

void write_diagnostic(const BoardError& error) {
    try {
        std::string line = "vondrel: ";
        line += source_path(error.where().file_name());
        line += ':';
        line += std::to_string(error.where().line());
        line += ": ";
        line += error.message();
        line += '\n';
        write_fully(2, line);  // best effort: a closed standard error must not hide the exception itself
    } catch (const std::bad_alloc&) {
        write_fully(2, "vondrel: out of memory while reporting a failure\n");
    }
}

}  // namespace

void raise_board_error(const BoardError& error) {
    write_diagnostic(error);
    PyObject* type = fatal_board_error_type();
    if (type == nullptr) return;
    const std::string& message = error.message();
    PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
    // The instance is made here rather than when Python code first looks at the exception, so that running
    // out of memory for it is this call's failure, which the caller can still undo.
    PyObject* exception = text != nullptr ? PyObject_CallOneArg(type, text) : nullptr;
    if (exception != nullptr) PyErr_SetObject(type, exception);
    Py_XDECREF(exception);
    Py_XDECREF(text);
    Py_DECREF(type);
}

void raise_unexpected_exception(const char* what) {
    PyErr_Format(PyExc_SystemError, "vondrel: unexpected C++ exception: %s", what);
}

}  // namespace vondrel::python
