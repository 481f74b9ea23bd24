/* An application that embeds the interpreter, finalizes it and starts it again, importing vondrel and
 * using it each time. Built by tests/test_module.py against the interpreter under test.
 *
 *   reinitialize MODULE_DIR ROUNDS
 *
 * Prints one line per round (the number of legal moves of the starting position) and exits 0, or exits 1
 * after the interpreter has printed the failure. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s MODULE_DIR ROUNDS\n", argv[0]);
        return 2;
    }
    const int rounds = atoi(argv[2]);
    for (int round = 0; round < rounds; ++round) {
        Py_Initialize();
        PyObject *sys_path = PySys_GetObject("path"); /* borrowed */
        PyObject *folder = PyUnicode_DecodeFSDefault(argv[1]);
        if (sys_path == NULL || folder == NULL || PyList_Insert(sys_path, 0, folder) < 0) {
            PyErr_Print();
            return 1;
        }
        Py_DECREF(folder);
        const int failed = PyRun_SimpleString(
            "import vondrel\n"
            "board = vondrel.Board()\n"
            "print(len(board.legal_moves()), flush=True)\n");
        if (Py_FinalizeEx() < 0 || failed) return 1;
    }
    return 0;
}
