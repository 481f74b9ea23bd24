"""Random sequences of calls with random arguments on a few Boards and Moves.

A rule-based state machine calls every method, constructor and attribute with arguments of every kind:
integers in and out of each range, bools, floats, None, odd and surrogate-holding strings, __index__
objects (some raise, some call into a Board that is borrowed at that moment), Moves and other objects.
For each call a model of the binding and conversion rules says which outcomes are allowed: success or
FatalBoardError once every argument converts, otherwise the one exception of the first argument that does
not. The model also counts each Board's history, so pop must succeed exactly while moves are left. At the
end every Board still plays a legal game from its FEN position and takes it back.

The run is derandomized, so CI sees the same calls every time. For a longer, random search:

    VONDREL_PROPERTY_EXAMPLES=2000 VONDREL_PROPERTY_RANDOM=1 python -m pytest tests/test_property.py
"""

import os

from hypothesis import HealthCheck, settings
from hypothesis import strategies as st
from hypothesis.stateful import RuleBasedStateMachine, initialize, invariant, rule
from methods import BOARD_METHODS, BOOL, CHAR, MOVE, OPTIONAL_CHAR, STATE, TEXT, U32

import vondrel
from arguments import Index, IndexRaises, Text
from positions import (
    EN_PASSANT_FEN,
    KIWIPETE_FEN,
    POSITION_3_FEN,
    PROMOTIONS_FEN,
    ROOKS_BLACK_FEN,
    START_FEN,
)

Board = vondrel.Board
Move = vondrel.Move

FENS = [START_FEN, KIWIPETE_FEN, POSITION_3_FEN, PROMOTIONS_FEN, EN_PASSANT_FEN, ROOKS_BLACK_FEN]
ODD_FENS = [
    "8/8/8 w",
    "9k/8/8/8/8/8/8/K7 w - - 0 1",
    "8/8/8/3X4/8/8/8/K6k w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - e 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - h9 0 1",
    "8/8/8/8/8/8/8/8 w KQkq - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w \u0130\u212a - x y",
    "",
]

FATAL = "FatalBoardError"
OK = "ok"
DOCUMENTED = (TypeError, ValueError, OverflowError, UnicodeEncodeError, RuntimeError, AttributeError)

EXAMPLES = int(os.environ.get("VONDREL_PROPERTY_EXAMPLES", "50"))
RANDOM = os.environ.get("VONDREL_PROPERTY_RANDOM", "0") == "1"
POOL = 3


# ---- Argument values ------------------------------------------------------------------------------------


class PoolMove:
    """Stands for Move number `index` of the machine's pool; resolved when the call is made."""

    def __init__(self, index):
        self.index = index

    def __repr__(self):
        return f"PoolMove({self.index})"


class TouchBoard:
    """Stands for an __index__ object that asks Board number `index` for its legal moves and then gives 1.
    While that Board is borrowed by the call being converted, the question fails with RuntimeError."""

    def __init__(self, index):
        self.index = index

    def __repr__(self):
        return f"TouchBoard({self.index})"


class Hook:
    def __init__(self, board):
        self.board = board

    def __index__(self):
        self.board.legal_moves()
        return 1


RAISES = IndexRaises()
INTEGERS = st.one_of(
    st.sampled_from(
        [0, 1, 7, 12, 28, 63, 64, 255, 256, -1, 2**32 - 1, 2**32, 2**64 - 1, 2**64, -(2**64), 2**100]
    ),
    st.integers(-(2**70), 2**70),
)
CHARACTERS = st.sampled_from(
    [
        "P",
        "p",
        "K",
        "k",
        "Q",
        "q",
        "r",
        "n",
        "b",
        "w",
        "a",
        "A",
        "x",
        "",
        "PP",
        "\ud800",
        "\U0001f600",
        "\u212a",
        "\u00e9",
        "\x00",
    ]
)
ODD_CHARACTERS = st.sampled_from(
    ["", "PP", "kq", "\ud800", "P\udfff", "\U0001f600", "\x00", "k", "Q"]
).flatmap(lambda text: st.sampled_from([text, Text(text)]))
# Any code points, lone surrogates included.
TEXTS = st.text(st.characters(exclude_categories=()), max_size=4)
VALUES = st.one_of(
    INTEGERS,
    st.booleans(),
    st.none(),
    st.floats(allow_nan=True),
    CHARACTERS,
    CHARACTERS.map(Text),
    TEXTS,
    st.builds(Index, INTEGERS),
    st.just(RAISES),
    st.binary(max_size=2),
    st.builds(PoolMove, st.integers(0, POOL - 1)),
    st.builds(TouchBoard, st.integers(0, POOL - 1)),
    st.just(object()),
    st.lists(st.integers(0, 63), max_size=2),
)

# ---- The model of binding and conversion ----------------------------------------------------------------

WITH_PARAMETERS = sorted(name for name, params in BOARD_METHODS.items() if params)
INTEGER_METHODS = sorted(
    name for name, params in BOARD_METHODS.items() if any(isinstance(k, int) for _, k in params)
)
CHARACTER_METHODS = sorted(
    name for name, params in BOARD_METHODS.items() if any(k == CHAR for _, k in params)
)
WITHOUT_PARAMETERS = sorted(name for name, params in BOARD_METHODS.items() if not params)
KEYWORDS = sorted(
    {name for params in BOARD_METHODS.values() for name, _ in params} | {"starting_fen", "bogus"}
)
MOVE_PARAMETERS = [("from_square", U32), ("to_square", U32), ("promotion", OPTIONAL_CHAR)]
MOVE_ATTRIBUTES = {"from_square": U32, "to_square": U32, "promotion": OPTIONAL_CHAR}


def has_surrogate(text):
    return any(0xD800 <= ord(c) <= 0xDFFF for c in text)


def conversion(kind, value, receiver):
    """The possible outcomes of converting value: OK, an exception class, or FATAL (from a hook)."""
    if isinstance(value, TouchBoard):
        raise AssertionError("resolve TouchBoard before modelling")
    if isinstance(kind, int):
        if isinstance(value, Hook):
            # The hook's own question fails while its Board is borrowed by this call, and may fail with
            # FatalBoardError on another Board whose position is broken.
            return {RuntimeError} if value.board is receiver else {OK, FATAL}
        if value is RAISES:
            return {ValueError}
        number = value.value if isinstance(value, Index) else value
        if not isinstance(number, int):
            return {TypeError}
        return {OK} if 0 <= number <= kind else {OverflowError}
    if kind in (CHAR, OPTIONAL_CHAR):
        if value is None and kind == OPTIONAL_CHAR:
            return {OK}
        if not isinstance(value, str):
            return {TypeError}
        if has_surrogate(value):
            return {UnicodeEncodeError}
        return {OK} if len(value) == 1 else {ValueError}
    if kind == TEXT:
        if value is None:
            return {OK}
        if not isinstance(value, str):
            return {TypeError}
        return {UnicodeEncodeError} if has_surrogate(value) else {OK}
    if kind == BOOL:
        return {OK} if value is True or value is False else {TypeError}
    if kind == MOVE:
        return {OK} if type(value) is Move else {TypeError}
    assert kind == STATE
    return {TypeError}  # Python code never holds a BoardState


def binds(names, required, args, kwargs):
    """Whether CPython-style binding accepts the call; values by parameter, None for left-out optionals."""
    if len(args) > len(names):
        return None
    values = list(args) + [None] * (len(names) - len(args))
    given = [True] * len(args) + [False] * (len(names) - len(args))
    for key, value in kwargs.items():
        if key not in names or names.index(key) < len(args):
            return None
        values[names.index(key)] = value
        given[names.index(key)] = True
    if not all(given[:required]):
        return None
    return values, given


def allowed_outcomes(params, required, args, kwargs, receiver):
    """Every outcome the binding rules allow for the call; a call that reaches the core may succeed or
    fail with FatalBoardError."""
    names = [name for name, _ in params]
    bound = binds(names, required, args, kwargs)
    if bound is None:
        return {TypeError}, False
    values, given = bound
    outcomes = set()
    for (_, kind), value, present in zip(params, values, given, strict=True):
        if not present:
            continue  # an optional parameter left out takes its default
        possible = conversion(kind, value, receiver)
        outcomes |= possible - {OK}
        if OK not in possible:
            return outcomes, False
    return outcomes | {OK, FATAL}, True


def outcome_of(call):
    """OK, FATAL or the exception class that call ended with; anything undocumented fails the test."""
    try:
        call()
    except BaseException as exc:  # noqa: B902 - FatalBoardError derives from BaseException
        if type(exc).__name__ == FATAL:
            assert type(exc).__bases__ == (BaseException,)
            return FATAL
        if type(exc) in DOCUMENTED:
            return type(exc)
        raise
    return OK


def name_of(outcome):
    return outcome if isinstance(outcome, str) else outcome.__name__


RARELY = st.integers(0, 7).map(lambda n: n == 0)


def mostly(own, other):
    """own three times in four. (st.one_of would flatten `other` and pick among all its branches.)"""
    return st.integers(0, 3).flatmap(lambda n: own if n else other)


def value_for(kind):
    """Mostly values of the parameter's own kind, in and out of its range; sometimes anything."""
    own = {
        CHAR: CHARACTERS,
        OPTIONAL_CHAR: st.one_of(st.none(), CHARACTERS),
        MOVE: st.builds(PoolMove, st.integers(0, POOL - 1)),
        TEXT: st.one_of(st.none(), st.sampled_from(FENS + ODD_FENS), TEXTS),
    }.get(kind)
    if isinstance(kind, int):
        own = st.one_of(
            INTEGERS,
            st.builds(Index, INTEGERS),
            st.just(RAISES),
            st.builds(TouchBoard, st.integers(0, POOL - 1)),
        )
    return VALUES if own is None else mostly(own, VALUES)


@st.composite
def arguments(draw, params, keywords):
    """A call's positional and keyword arguments: mostly one value per parameter, by position or by name;
    sometimes too many, too few or a wrong keyword."""
    values = [draw(value_for(kind)) for _, kind in params]
    shape = draw(st.integers(0, 9))
    if shape <= 4:
        return values, {}
    if shape <= 7:
        split = draw(st.integers(0, len(values)))
        by_name = zip(params[split:], values[split:], strict=True)
        return values[:split], {name: value for (name, _), value in by_name}
    return draw(st.lists(VALUES, max_size=len(params) + 1)), draw(
        st.dictionaries(st.sampled_from(keywords), VALUES, max_size=2)
    )


# ---- The machine ----------------------------------------------------------------------------------------


class Calls(RuleBasedStateMachine):
    @initialize(
        fens=st.lists(st.sampled_from(FENS), min_size=POOL, max_size=POOL),
        squares=st.lists(st.tuples(st.integers(0, 63), st.integers(0, 63)), min_size=POOL, max_size=POOL),
    )
    def make_pool(self, fens, squares):
        self.boards = [Board(fen) for fen in fens]
        self.history = [0] * POOL
        self.moves = [Move(a, b) for a, b in squares]

    def resolve(self, value):
        if isinstance(value, PoolMove):
            return self.moves[value.index]
        if isinstance(value, TouchBoard):
            return Hook(self.boards[value.index])
        return value

    def check(self, description, outcome, allowed):
        expected = sorted(map(name_of, allowed))
        assert outcome in allowed, f"{description} ended with {name_of(outcome)}; allowed: {expected}"

    @rule(index=st.integers(0, POOL - 1), method=st.sampled_from(WITH_PARAMETERS), data=st.data())
    def call_method_with_parameters(self, index, method, data):
        self.call_board_method(index, method, data)

    @rule(index=st.integers(0, POOL - 1), method=st.sampled_from(WITHOUT_PARAMETERS), data=st.data())
    def call_method_without_parameters(self, index, method, data):
        self.call_board_method(index, method, data)

    @rule(index=st.integers(0, POOL - 1), method=st.sampled_from(INTEGER_METHODS), data=st.data())
    def integers_at_the_edges(self, index, method, data):
        """Every integer argument just inside or just outside its range, the others ordinary."""
        args = []
        for _, kind in BOARD_METHODS[method]:
            if isinstance(kind, int):
                edge = data.draw(st.sampled_from([-1, 0, kind, kind + 1]))
                args.append(Index(edge) if data.draw(st.booleans()) else edge)
            else:
                args.append(data.draw(st.sampled_from("PpKkQqx")))
        self.call_board_method(index, method, data, args=args)

    @rule(
        index=st.integers(0, POOL - 1),
        method=st.sampled_from(CHARACTER_METHODS),
        text=ODD_CHARACTERS,
        data=st.data(),
    )
    def characters_at_the_edges(self, index, method, text, data):
        """A one-character argument that is empty, too long, a lone surrogate or just right."""
        args = [text if kind == CHAR else 1 << 12 for _, kind in BOARD_METHODS[method]]
        self.call_board_method(index, method, data, args=args)
        promotion = data.draw(st.sampled_from([None, text]))
        made = []
        outcome = outcome_of(lambda: made.append(Move(12, 28, promotion)))
        self.check(f"Move(12, 28, {promotion!r})", outcome, conversion(OPTIONAL_CHAR, promotion, None))
        if made:
            move = made[0]
            outcome = outcome_of(lambda: setattr(move, "promotion", text))
            self.check(f"move.promotion = {text!r}", outcome, conversion(OPTIONAL_CHAR, text, None))

    @rule(index=st.integers(0, POOL - 1), data=st.data())
    def take_back(self, index, data):
        self.call_board_method(index, "pop", data)

    def call_board_method(self, index, method, data, args=None):
        board = self.boards[index]
        params = BOARD_METHODS[method]
        args, kwargs = data.draw(arguments(params, KEYWORDS)) if args is None else (args, {})
        args = [self.resolve(a) for a in args]
        kwargs = {k: self.resolve(v) for k, v in kwargs.items()}
        allowed, reaches_core = allowed_outcomes(params, len(params), args, kwargs, board)
        if method == "pop" and reaches_core:
            allowed = {OK} if self.history[index] else {FATAL}
        outcome = outcome_of(lambda: getattr(board, method)(*args, **kwargs))
        self.check(f"board.{method}(*{args!r}, **{kwargs!r})", outcome, allowed)
        # apply_move records the move before it can fail; pop removes one.
        if method == "apply_move" and outcome in (OK, FATAL):
            self.history[index] += 1
        if method == "pop" and outcome == OK:
            self.history[index] -= 1

    @rule(
        args=st.lists(st.one_of(VALUES, st.sampled_from(FENS + ODD_FENS)), max_size=2),
        kwargs=st.dictionaries(st.sampled_from(["starting_fen", "fen"]), VALUES, max_size=1),
    )
    def construct_board(self, args, kwargs):
        args = [self.resolve(a) for a in args]
        kwargs = {k: self.resolve(v) for k, v in kwargs.items()}
        allowed, _ = allowed_outcomes([("starting_fen", TEXT)], 0, args, kwargs, None)
        outcome = outcome_of(lambda: Board(*args, **kwargs))
        self.check(f"Board(*{args!r}, **{kwargs!r})", outcome, allowed)

    @rule(
        index=st.integers(0, POOL - 1),
        call=arguments(MOVE_PARAMETERS, ["from_square", "to_square", "promotion", "bogus"]),
    )
    def construct_move(self, index, call):
        args, kwargs = call
        args = [self.resolve(a) for a in args]
        kwargs = {k: self.resolve(v) for k, v in kwargs.items()}
        allowed, _ = allowed_outcomes(MOVE_PARAMETERS, 2, args, kwargs, None)
        if not any(isinstance(v, Hook) for v in (*args, *kwargs.values())):
            allowed.discard(FATAL)  # a Move is made without the core: only a hook's question can fail so
        made = []
        outcome = outcome_of(lambda: made.append(Move(*args, **kwargs)))
        self.check(f"Move(*{args!r}, **{kwargs!r})", outcome, allowed)
        if made:
            self.moves[index] = made[0]

    @rule(
        index=st.integers(0, POOL - 1),
        name=st.sampled_from(["from_square", "to_square", "promotion", "colour"]),
        data=st.data(),
        delete=RARELY,
    )
    def change_move(self, index, name, data, delete):
        move = self.moves[index]
        value = self.resolve(data.draw(value_for(MOVE_ATTRIBUTES.get(name, None))))
        if delete or name not in MOVE_ATTRIBUTES:
            outcome = outcome_of(lambda: delattr(move, name) if delete else setattr(move, name, value))
            self.check(f"{'del' if delete else 'set'} move.{name}", outcome, {AttributeError})
            return
        allowed = conversion(MOVE_ATTRIBUTES[name], value, None)
        outcome = outcome_of(lambda: setattr(move, name, value))
        self.check(f"move.{name} = {value!r}", outcome, allowed)
        if outcome == OK:
            expected = 1 if isinstance(value, Hook) else value.value if isinstance(value, Index) else value
            assert getattr(move, name) == (expected if name == "promotion" else int(expected))

    @rule(
        index=st.integers(0, POOL - 1),
        value=mostly(st.booleans(), VALUES),
        name=st.sampled_from(["turn", "colour"]),
        delete=RARELY,
    )
    def change_board(self, index, value, name, delete):
        board = self.boards[index]
        value = self.resolve(value)
        if delete or name != "turn":
            outcome = outcome_of(lambda: delattr(board, name) if delete else setattr(board, name, value))
            self.check(f"{'del' if delete else 'set'} board.{name}", outcome, {AttributeError})
            return
        outcome = outcome_of(lambda: setattr(board, name, value))
        self.check(f"board.turn = {value!r}", outcome, conversion(BOOL, value, None))

    @rule(index=st.integers(0, POOL - 1), pick=st.integers(0, 255))
    def play_legal_move(self, index, pick):
        """Legal moves may fail on a broken position; once listed, each one plays without failing."""
        board = self.boards[index]
        listed = []
        outcome = outcome_of(lambda: listed.extend(board.legal_moves()))
        self.check("board.legal_moves()", outcome, {OK, FATAL})
        if listed:
            board.apply_move(listed[pick % len(listed)])
            self.history[index] += 1

    @invariant()
    def nothing_stays_borrowed(self):
        if not hasattr(self, "boards"):
            return
        for board in self.boards:
            assert isinstance(board.turn, bool)
            assert len(str(board)) == 127
        for move in self.moves:
            assert isinstance(move.uci(), str)

    def teardown(self):
        """Back on its FEN position, every Board plays a few legal plies and takes them back."""
        for board in getattr(self, "boards", []):
            board.set_board()
            diagram, turn = str(board), board.turn
            played = 0
            for ply in range(4):
                moves = board.legal_moves()
                if not moves:
                    break
                board.apply_move(moves[(7 * ply + 3) % len(moves)])
                played += 1
            for _ in range(played):
                board.pop()
            assert (str(board), board.turn) == (diagram, turn)


Calls.TestCase.settings = settings(
    max_examples=EXAMPLES,
    stateful_step_count=50,
    derandomize=not RANDOM,
    database=None,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow],
)
TestCalls = Calls.TestCase


def test_model_knows_every_method():
    """The model's table is the class's: a renamed or added method would otherwise go unexercised."""
    assert sorted(name for name in dir(Board) if not name.startswith("__") and name != "turn") == sorted(
        BOARD_METHODS
    )
