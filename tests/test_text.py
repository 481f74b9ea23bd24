"""The eight-line board diagram of str(board) and repr(board)."""

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import vondrel
from helpers import bitboard, board_from, square
from positions import EMPTY_FEN, START_FEN

START_DIAGRAM = "\n".join(
    [
        "r n b q k b n r",
        "p p p p p p p p",
        ". . . . . . . .",
        ". . . . . . . .",
        ". . . . . . . .",
        ". . . . . . . .",
        "P P P P P P P P",
        "R N B Q K B N R",
    ]
)
EMPTY_DIAGRAM = "\n".join([". . . . . . . ."] * 8)
AFTER_E4_DIAGRAM = "\n".join(
    [
        "r n b q k b n r",
        "p p p p p p p p",
        ". . . . . . . .",
        ". . . . . . . .",
        ". . . . P . . .",
        ". . . . . . . .",
        "P P P P . P P P",
        "R N B Q K B N R",
    ]
)

DIAGRAMS = [
    (START_FEN, START_DIAGRAM),
    (EMPTY_FEN, EMPTY_DIAGRAM),
    ("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", AFTER_E4_DIAGRAM),
    (
        "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
        "\n".join(
            [
                "r . . . k . . r",
                ". b . . . . b q",
                ". . . . . . . .",
                ". . . . . . . .",
                ". . . . . . . .",
                ". . . . . . . .",
                ". . . . . . . B",
                "R . . . K . . R",
            ]
        ),
    ),
    (
        # The short first rank shifts every later square back by seven: K lands on b6, N on a1.
        "k/K7/8/8/8/8/8/7N w - - 0 1",
        "\n".join(
            [
                "k . . . . . . .",
                ". . . . . . . .",
                ". K . . . . . .",
                ". . . . . . . .",
                ". . . . . . . .",
                ". . . . . . . .",
                ". . . . . . . .",
                "N . . . . . . .",
            ]
        ),
    ),
]


def cell(text, name):
    """The character that the diagram shows for a square."""
    rank_line = text.split("\n")[8 - int(name[1])]
    return rank_line.split(" ")["abcdefgh".index(name[0])]


class TestDiagram:
    @pytest.mark.parametrize(
        "fen, diagram", DIAGRAMS, ids=["start", "empty", "after-e4", "castling", "shifted"]
    )
    def test_diagram_of_a_position(self, fen, diagram):
        board = board_from(fen)
        assert str(board) == diagram
        assert repr(board) == diagram
        assert len(diagram) == 127

    def test_default_board(self):
        assert str(vondrel.Board()) == START_DIAGRAM

    def test_after_a_move_only_the_pieces_show(self, start_board):
        start_board.apply_move(vondrel.Move(square("e2"), square("e4")))
        assert str(start_board) == AFTER_E4_DIAGRAM

    def test_side_to_move_does_not_show(self, start_board):
        start_board.turn = False
        assert str(start_board) == START_DIAGRAM

    def test_print_writes_the_eight_lines(self, start_board, capsys):
        print(start_board)
        assert capsys.readouterr().out == START_DIAGRAM + "\n"

    def test_text_is_built_anew_on_every_call(self, start_board):
        before = str(start_board)
        start_board.set_pieces_or("Q", bitboard("e4"))
        after = str(start_board)
        assert before == START_DIAGRAM
        assert cell(after, "e4") == "Q"
        assert repr(start_board) == after


class TestOverlaps:
    """Raw bitboard edits can leave squares in several bitboards or in none."""

    @pytest.mark.parametrize(
        "edits, shown",
        [
            ([("set_pieces_or", "P"), ("set_pieces_or", "p")], "p"),  # both colours: Black wins
            ([("set_pieces_or", "p"), ("set_pieces_or", "P")], "p"),  # whatever the order of edits
            ([("set_pieces_or", "N"), ("set_pieces_or", "Q")], "Q"),  # within White the later type wins
            ([("set_pieces_or", "Q"), ("set_pieces_or", "N")], "Q"),
            ([("set_pieces_or", "n"), ("set_pieces_or", "q")], "q"),
            ([("set_pieces_or", "K"), ("set_pieces_or", "R")], "K"),
            ([("set_pieces_or", "Q"), ("set_pieces_or", "p")], "q"),  # the queen bit is drawn in black too
            ([("set_pieces_or", "k"), ("set_pieces_or", "P")], "k"),
            ([("set_pieces_xor", "R")], "."),  # a piece bit without a colour
            ([("set_pieces_or", "B"), ("set_pieces_xor", "B")], "."),  # a colour bit without a piece
        ],
        ids=["P+p", "p+P", "N+Q", "Q+N", "n+q", "K+R", "Q+p", "k+P", "no-colour", "no-piece"],
    )
    def test_overlap_rules(self, edits, shown):
        board = board_from(EMPTY_FEN)
        for method, letter in edits:
            getattr(board, method)(letter, bitboard("d4"))
        text = str(board)
        assert cell(text, "d4") == shown
        assert text.count(".") == 63 + (shown == ".")
        assert len(text) == 127

    def test_removing_a_piece_bit_leaves_its_colour_bit_unshown(self, start_board):
        start_board.set_pieces_xor("P", bitboard("e2"))
        text = str(start_board)
        assert cell(text, "e2") == "."
        assert start_board.get_pieces("W") >> square("e2") & 1
        assert [a for a, b in zip(text, START_DIAGRAM, strict=True) if a != b] == ["."]

    def test_full_bitboards(self):
        board = board_from(EMPTY_FEN)
        board.set_pieces_or("R", 2**64 - 1)
        assert str(board) == "\n".join(["R R R R R R R R"] * 8)
        board.set_pieces_or("b", 2**64 - 1)
        assert str(board) == "\n".join(["b b b b b b b b"] * 8)


def reference_diagram(pieces, colours):
    """The diagram as its rules say: dots, then White's letters and Black's over them, type by type."""
    cells = ["."] * 64
    for colour, letters in enumerate(("PRNBQK", "prnbqk")):
        for letter, bits in zip(letters, pieces, strict=True):
            for square_number in range(64):
                if (bits & colours[colour]) >> square_number & 1:
                    cells[square_number] = letter
    return "\n".join(" ".join(cells[rank * 8 : rank * 8 + 8]) for rank in reversed(range(8)))


BITBOARDS = st.integers(0, 2**64 - 1) | st.sampled_from([0, 2**64 - 1, 1, 2**63])


@settings(max_examples=200, deadline=None)
@given(
    pieces=st.lists(BITBOARDS, min_size=6, max_size=6), colours=st.lists(BITBOARDS, min_size=2, max_size=2)
)
def test_any_bitboards_draw_as_the_rules_say(pieces, colours):
    # Overlapping sets, squares in a piece set but no colour and the reverse: the diagram that is
    # written over a ready empty one, a letter's squares in any order, matches the one built cell by cell.
    board = board_from(EMPTY_FEN)
    board.set_pieces_or("P", colours[0])  # the colour sets first, through the pawns,
    board.set_pieces_or("p", colours[1])
    board.set_pieces_xor("P", colours[0] | colours[1])  # which are then cleared again
    for letter, bits in zip("PRNBQK", pieces, strict=True):
        board.set_pieces_xor(letter, bits)
    assert [board.get_pieces(letter) for letter in "PRNBQK"] == pieces
    assert board.get_pieces("W") == colours[0]
    assert str(board) == repr(board) == reference_diagram(pieces, colours)
