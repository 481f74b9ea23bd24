// A Python method from one declaration: its name, the borrow it takes, the core function it runs and its
// parameters, each a name with the converter of its argument. From that declaration come the method
// table's row, the text signature and the wrapper, which reads as every method does: bind, borrow,
// convert, run the core inside one try, convert the result.
//
//     method<"get_pieces", SharedBorrow<BoardObject>, get_pieces, Char<"piece_type">>()
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "binding.hpp"
#include "thread_cache.hpp"

namespace vondrel::python {

// A name given as a template argument.
template <std::size_t N>
struct Name {
    char text[N];
    constexpr Name(const char (&literal)[N]) { std::copy_n(literal, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// ---- Parameters: a name and the conversion of its argument ---------------------------------------------

// Holds the converted argument for the call.
template <Name N, class Value, bool (*Convert)(PyObject*, Target, Value&)>
struct Converted {
    static constexpr std::string_view name = N.view();
    Value value{};
    bool convert(PyObject* object, Target target) { return Convert(object, target, value); }
    Value& get() { return value; }
};

template <Name N>
using U8 = Converted<N, std::uint8_t, to_u8>;
template <Name N>
using U64 = Converted<N, std::uint64_t, to_u64>;
template <Name N>
using Char = Converted<N, char32_t, to_char>;

// A Move, read in place under a shared borrow of its object until the call returns.
template <Name N>
struct MoveParameter {
    static constexpr std::string_view name = N.view();
    MoveArgument argument;
    bool convert(PyObject* object, Target target) { return argument.convert(object, target); }
    const Move& get() const { return argument.value(); }
};

// A BoardState, copied out of its object and handed on to the core as the copy it is.
template <Name N>
struct StateParameter {
    static constexpr std::string_view name = N.view();
    BoardState state;
    bool convert(PyObject* object, Target target) { return to_board_state(object, target, state); }
    BoardState&& get() { return std::move(state); }
};

// ---- Results: what the core answers, as a Python object ------------------------------------------------

// Each runs the core's call inside run_core, keeps its answer and makes the result object of it.
template <class Value>
struct Answer;

template <>
struct Answer<void> {
    template <class Call>
    bool run(Call&& call) {
        return run_core(call);
    }
    PyObject* result() const { Py_RETURN_NONE; }
};

template <>
struct Answer<bool> {
    bool value = false;
    template <class Call>
    bool run(Call&& call) {
        return run_core([&] { value = call(); });
    }
    PyObject* result() const { return PyBool_FromLong(value); }
};

template <>
struct Answer<std::uint64_t> {
    std::uint64_t value = 0;
    template <class Call>
    bool run(Call&& call) {
        return run_core([&] { value = call(); });
    }
    PyObject* result() const { return PyLong_FromUnsignedLongLong(value); }
};

template <>
struct Answer<MoveList> {
    MoveList value;
    template <class Call>
    bool run(Call&& call) {
        return run_core([&] { value = call(); });
    }
    PyObject* result() const { return new_move_list(value); }
};

template <>
struct Answer<std::string> {
    std::string value;
    template <class Call>
    bool run(Call&& call) {
        return run_core([&] { value = call(); });
    }
    PyObject* result() const { return new_text(value); }
};

template <>
struct Answer<UciText> {
    UciText value;
    template <class Call>
    bool run(Call&& call) {
        return run_core([&] { value = call(); });
    }
    PyObject* result() const { return new_uci_text(value); }
};

// The Move object is made before the core runs, so that running out of memory for it loses nothing the
// core would have changed (a move taken off the history, say).
template <>
struct Answer<Move> {
    PyObject* object = nullptr;
    template <class Call>
    bool run(Call&& call) {
        object = new_move_object(Move{});
        if (object == nullptr) return false;
        if (run_core([&] { reinterpret_cast<MoveObject*>(object)->record = call(); })) return true;
        Py_CLEAR(object);
        return false;
    }
    PyObject* result() const { return object; }
};

// The legal list, written by the core straight into this call's own room, which a call made meanwhile on
// this thread (a finalizer run by the collector) cannot reach: the room the thread keeps, too large for
// the C stack of a small thread, or new room while another call on the thread holds that. Its core
// function takes the room as its last parameter.
template <>
struct Answer<LegalMoves> {
    std::unique_ptr<LegalMoves> moves;
    template <class Call>
    bool run(Call&& call) {
        if (ThreadCache* cache = thread_cache()) moves = cache->take_legal_moves();
        if (moves == nullptr) moves.reset(new (std::nothrow) LegalMoves);
        if (moves == nullptr) {
            PyErr_NoMemory();
            return false;
        }
        return run_core([&] { call(*moves); });
    }
    PyObject* result() const { return new_move_list({moves->begin(), moves->size()}); }
    // Given back after the list is made, to the cache as it is then: Python code run meanwhile may have
    // freed the one there was.
    ~Answer() {
        ThreadCache* cache = existing_thread_cache();
        if (cache != nullptr && moves != nullptr) cache->keep_legal_moves(std::move(moves));
    }
    Answer() = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
};

// ---- The method ----------------------------------------------------------------------------------------

// What ends a text signature, and CPython's line that ends it.
inline constexpr std::string_view SIGNATURE_END = ")\n--\n\n";
inline constexpr std::string_view DEFAULT_NONE = "=None";

// "name($self, a, b)\n--\n\n": the text signature that CPython reads from the start of ml_doc.
template <Name Method, class... Params>
constexpr auto text_signature() {
    constexpr std::string_view head = "($self";
    constexpr std::size_t size =
        Method.view().size() + head.size() + ((2 + Params::name.size()) + ... + 0) + SIGNATURE_END.size();
    std::array<char, size + 1> text{};
    char* out = text.data();
    const auto append = [&](std::string_view part) { out = std::copy(part.begin(), part.end(), out); };
    append(Method.view());
    append(head);
    ((append(", "), append(Params::name)), ...);
    append(SIGNATURE_END);
    return text;
}

template <Name Method, class... Params>
inline constexpr auto TEXT_SIGNATURE = text_signature<Method, Params...>();

// "Class(a, b=None)\n--\n\n": the text signature that CPython reads from the start of a class's tp_doc,
// from the parameters its constructor binds; those after the required ones default to None.
template <const auto& BINDING>
constexpr auto class_text_signature() {
    constexpr std::size_t size = [] {
        std::size_t total = std::string_view(BINDING.function).size() + 1 + SIGNATURE_END.size();
        for (std::size_t i = 0; i < BINDING.names.size(); ++i)
            total += (i ? 2 : 0) + std::string_view(BINDING.names[i]).size() +
                     (i >= BINDING.required ? DEFAULT_NONE.size() : 0);
        return total;
    }();
    std::array<char, size + 1> text{};
    char* out = text.data();
    const auto append = [&](std::string_view part) { out = std::copy(part.begin(), part.end(), out); };
    append(BINDING.function);
    append("(");
    for (std::size_t i = 0; i < BINDING.names.size(); ++i) {
        if (i) append(", ");
        append(BINDING.names[i]);
        if (i >= BINDING.required) append(DEFAULT_NONE);
    }
    append(SIGNATURE_END);
    return text;
}

template <const auto& BINDING>
inline constexpr auto CLASS_TEXT_SIGNATURE = class_text_signature<BINDING>();

template <Name Method, class Borrow, auto Run, class... Params>
struct MethodOf {
    static constexpr std::size_t COUNT = sizeof...(Params);
    static constexpr Parameters<COUNT> BINDING{Method.text, {Params::name.data()...}};

    // The core's answer, its type read from the core function; a function that takes one parameter more
    // than the method has writes its answer into a LegalMoves.
    template <class Record>
    static constexpr bool WRITES_INTO =
        std::is_invocable_v<decltype(Run), Record&, decltype(std::declval<Params&>().get())..., LegalMoves&>;

    template <class Record>
    VONDREL_INLINE static PyObject* run(Record& record, Params&... converted) {
        if constexpr (WRITES_INTO<Record>) {
            Answer<LegalMoves> answer;
            if (!answer.run([&](LegalMoves& out) { Run(record, converted.get()..., out); })) return nullptr;
            return answer.result();
        } else {
            Answer<std::invoke_result_t<decltype(Run), Record&, decltype(converted.get())...>> answer;
            if (!answer.run([&] { return Run(record, converted.get()...); })) return nullptr;
            return answer.result();
        }
    }

    static PyObject* without_arguments(PyObject* self, PyObject*) {
        Borrow borrow(self);
        if (!borrow) return nullptr;
        return run(borrow.record());
    }

    static PyObject* with_arguments(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kwnames) {
        std::array<PyObject*, COUNT> given{};
        if (!bind(BINDING, args, nargs, kwnames, given)) return nullptr;
        Borrow borrow(self);
        if (!borrow) return nullptr;
        std::tuple<Params...> converted;
        return [&]<std::size_t... I>(std::index_sequence<I...>) -> PyObject* {
            if (!(std::get<I>(converted).convert(given[I], parameter(BINDING, I)) && ...)) return nullptr;
            return run(borrow.record(), std::get<I>(converted)...);
        }(std::make_index_sequence<COUNT>{});
    }
};

// The method table's row.
template <Name Method, class Borrow, auto Run, class... Params>
PyMethodDef method() {
    using Of = MethodOf<Method, Borrow, Run, Params...>;
    const char* doc = TEXT_SIGNATURE<Method, Params...>.data();
    if constexpr (sizeof...(Params) == 0)
        return {Method.text, Of::without_arguments, METH_NOARGS, doc};
    else
        return {Method.text, as_method(Of::with_arguments), METH_FASTCALL | METH_KEYWORDS, doc};
}

}  // namespace vondrel::python
