"""Pseudo-legal move generation per piece type, the joined list, and the attack queries.

Every list is compared as UCI text in its exact order: move lists run by source square from h8 towards
a1, and within one source in each generator's own order.
"""

import pytest

import vondrel
from helpers import bitboard, board_from, fatal_error, square, uci_list, with_unusable_en_passant
from positions import KIWIPETE_FEN, PROMOTIONS_FEN, START_BLACK_FEN, START_FEN


def moves_of(fen, generator):
    board = board_from(fen)
    return uci_list(getattr(board, generator)())


# --- knights and kings ----------------------------------------------------------------------------

KNIGHT_CASES = [
    pytest.param(START_FEN, ["g1h3", "g1f3", "b1c3", "b1a3"], id="start-white"),
    pytest.param(START_BLACK_FEN, ["g8h6", "g8f6", "b8c6", "b8a6"], id="start-black"),
    pytest.param("8/8/8/8/8/8/8/N7 w - - 0 1", ["a1b3", "a1c2"], id="corner-a1"),
    pytest.param("8/8/8/8/8/8/8/7N w - - 0 1", ["h1g3", "h1f2"], id="corner-h1-no-wrap"),
    pytest.param("7N/8/8/8/8/8/8/8 w - - 0 1", ["h8f7", "h8g6"], id="corner-h8"),
    pytest.param("N7/8/8/8/8/8/8/8 w - - 0 1", ["a8c7", "a8b6"], id="corner-a8"),
    pytest.param(
        "8/8/8/8/3N4/8/8/8 w - - 0 1",
        ["d4e6", "d4c6", "d4f5", "d4b5", "d4f3", "d4b3", "d4e2", "d4c2"],
        id="centre-d4",
    ),
    # g2: the +10 and -6 jumps would wrap onto the a-file, the -15 and -17 ones leave the board.
    pytest.param("8/8/8/8/8/8/6N1/8 w - - 0 1", ["g2h4", "g2f4", "g2e3", "g2e1"], id="g2-wrap"),
    # b7: the +6 and -10 jumps would wrap onto the h-file.
    pytest.param("8/1N6/8/8/8/8/8/8 w - - 0 1", ["b7d8", "b7d6", "b7c5", "b7a5"], id="b7-wrap"),
    pytest.param(
        "8/8/2p1P3/8/3N4/8/8/8 w - - 0 1",
        ["d4c6", "d4f5", "d4b5", "d4f3", "d4b3", "d4e2", "d4c2"],
        id="own-blocks-enemy-taken",
    ),
    pytest.param("8/8/8/8/8/8/8/N6N w - - 0 1", ["h1g3", "h1f2", "a1b3", "a1c2"], id="higher-source-first"),
    pytest.param("8/8/8/8/3n4/8/8/N7 w - - 0 1", ["a1b3", "a1c2"], id="white-ignores-black-knight"),
    pytest.param(
        "8/8/2N1N3/8/3n4/8/8/N7 b - - 0 1",
        ["d4e6", "d4c6", "d4f5", "d4b5", "d4f3", "d4b3", "d4e2", "d4c2"],
        id="black-takes-white",
    ),
    pytest.param("8/8/8/8/8/8/8/8 w - - 0 1", [], id="no-knights"),
]


@pytest.mark.parametrize("fen, expected", KNIGHT_CASES)
def test_knight_moves(fen, expected):
    assert moves_of(fen, "knight_moves") == expected


KING_CASES = [
    pytest.param(START_FEN, [], id="start-boxed-in"),
    pytest.param("7k/8/8/8/8/8/8/K7 w - - 0 1", ["a1b2", "a1a2", "a1b1"], id="corner-a1"),
    pytest.param("7k/8/8/8/8/8/8/K7 b - - 0 1", ["h8g8", "h8h7", "h8g7"], id="corner-h8-black"),
    pytest.param("k7/8/8/8/8/8/8/7K w - - 0 1", ["h1h2", "h1g2", "h1g1"], id="h1-no-wrap"),
    pytest.param("K7/8/8/8/8/8/8/7k w - - 0 1", ["a8b8", "a8b7", "a8a7"], id="a8-no-wrap"),
    pytest.param(
        "7k/8/8/8/3K4/8/8/8 w - - 0 1",
        ["d4e5", "d4d5", "d4c5", "d4e4", "d4c4", "d4e3", "d4d3", "d4c3"],
        id="centre-d4",
    ),
    pytest.param(
        "7k/8/8/3pP3/3K4/8/8/8 w - - 0 1",
        ["d4d5", "d4c5", "d4e4", "d4c4", "d4e3", "d4d3", "d4c3"],
        id="own-blocks-enemy-taken",
    ),
    # Several kings of one side: only the one on the highest square moves.
    pytest.param("k7/8/8/8/8/8/8/K6K w - - 0 1", ["h1h2", "h1g2", "h1g1"], id="two-kings-higher-moves"),
    pytest.param("k7/8/8/8/8/8/8/K6K b - - 0 1", ["a8b8", "a8b7", "a8a7"], id="black-ignores-white"),
]


@pytest.mark.parametrize("fen, expected", KING_CASES)
def test_king_moves(fen, expected):
    assert moves_of(fen, "king_moves") == expected


@pytest.mark.parametrize(
    "fen", ["k7/8/8/8/8/8/8/8 w - - 0 1", "8/8/8/8/8/8/8/K7 b - - 0 1"], ids=["white", "black"]
)
def test_king_moves_fails_without_own_king(fen):
    board = board_from(fen)
    colour = "white" if fen.split()[1] == "w" else "black"
    with fatal_error(f"no {colour} king on the board (index out of range: KING_ATTACKS[4294967295])"):
        board.king_moves()
    assert board.turn == fen.split()[1].startswith("w")


def test_moves_carry_squares_and_no_promotion():
    moves = board_from(START_FEN).knight_moves()
    assert [(m.from_square, m.to_square, m.promotion) for m in moves] == [
        (6, 23, None),
        (6, 21, None),
        (1, 18, None),
        (1, 16, None),
    ]


# --- sliding pieces -------------------------------------------------------------------------------


def squares_to(origin, targets):
    names = [f"{'abcdefgh'[t % 8]}{t // 8 + 1}" for t in targets]
    return [origin + name for name in names]


SLIDER_CASES = [
    pytest.param(
        "8/8/8/8/8/8/8/R7 w - - 0 1",
        "rook_moves",
        squares_to("a1", [8, 16, 24, 32, 40, 48, 56, 1, 2, 3, 4, 5, 6, 7]),
        id="rook-a1",
    ),
    pytest.param(
        "8/8/8/8/8/8/8/7R w - - 0 1",
        "rook_moves",
        squares_to("h1", [15, 23, 31, 39, 47, 55, 63, 6, 5, 4, 3, 2, 1, 0]),
        id="rook-h1-no-wrap",
    ),
    pytest.param(
        "8/8/8/8/R7/8/8/8 w - - 0 1",
        "rook_moves",
        squares_to("a4", [32, 40, 48, 56, 25, 26, 27, 28, 29, 30, 31, 16, 8, 0]),
        id="rook-a4-no-wrap-left",
    ),
    pytest.param(
        "7r/8/8/8/8/8/8/8 b - - 0 1",
        "rook_moves",
        squares_to("h8", [62, 61, 60, 59, 58, 57, 56, 55, 47, 39, 31, 23, 15, 7]),
        id="black-rook-h8",
    ),
    pytest.param(
        "8/8/8/8/8/P7/8/R7 w - - 0 1",
        "rook_moves",
        ["a1a2", "a1b1", "a1c1", "a1d1", "a1e1", "a1f1", "a1g1", "a1h1"],
        id="rook-own-blocker",
    ),
    pytest.param(
        "8/8/8/8/8/p7/8/R7 w - - 0 1",
        "rook_moves",
        ["a1a2", "a1a3", "a1b1", "a1c1", "a1d1", "a1e1", "a1f1", "a1g1", "a1h1"],
        id="rook-enemy-blocker",
    ),
    pytest.param(
        "8/8/8/8/8/8/8/R3k3 w - - 0 1",
        "rook_moves",
        ["a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1", "a1e1"],
        id="rook-takes-king",
    ),
    pytest.param(
        "8/8/8/8/8/8/8/R6R w - - 0 1",
        "rook_moves",
        squares_to("h1", [15, 23, 31, 39, 47, 55, 63, 6, 5, 4, 3, 2, 1])
        + squares_to("a1", [8, 16, 24, 32, 40, 48, 56, 1, 2, 3, 4, 5, 6]),
        id="two-rooks-higher-first",
    ),
    pytest.param(
        "8/8/8/8/8/8/8/B7 w - - 0 1",
        "bishop_moves",
        squares_to("a1", [9, 18, 27, 36, 45, 54, 63]),
        id="bishop-a1",
    ),
    pytest.param(
        "8/8/8/8/8/8/8/7B w - - 0 1",
        "bishop_moves",
        squares_to("h1", [14, 21, 28, 35, 42, 49, 56]),
        id="bishop-h1-no-wrap",
    ),
    pytest.param(
        "8/8/1P3p2/8/3B4/8/1p6/8 w - - 0 1",
        "bishop_moves",
        ["d4e5", "d4f6", "d4c5", "d4e3", "d4f2", "d4g1", "d4c3", "d4b2"],
        id="bishop-blockers-both-colours",
    ),
    pytest.param(
        "8/8/8/8/3b4/8/8/8 b - - 0 1",
        "bishop_moves",
        squares_to("d4", [36, 45, 54, 63, 34, 41, 48, 20, 13, 6, 18, 9, 0]),
        id="black-bishop-d4",
    ),
    pytest.param(
        "8/8/8/8/3Q4/8/8/8 w - - 0 1",
        "queen_moves",
        squares_to(
            "d4",
            [
                36,
                45,
                54,
                63,
                35,
                43,
                51,
                59,
                34,
                41,
                48,
                28,
                29,
                30,
                31,
                26,
                25,
                24,
                20,
                13,
                6,
                19,
                11,
                3,
                18,
                9,
                0,
            ],
        ),
        id="queen-d4",
    ),
    pytest.param(
        "8/8/8/8/8/8/8/7Q w - - 0 1",
        "queen_moves",
        squares_to("h1", [15, 23, 31, 39, 47, 55, 63, 14, 21, 28, 35, 42, 49, 56, 6, 5, 4, 3, 2, 1, 0]),
        id="queen-h1-no-wrap",
    ),
    pytest.param(
        "8/8/8/8/8/2pPp3/3q4/8 b - - 0 1",
        "queen_moves",
        ["d2d3", "d2e2", "d2f2", "d2g2", "d2h2", "d2c2", "d2b2", "d2a2", "d2e1", "d2d1", "d2c1"],
        id="black-queen-blockers",
    ),
    # The rook and bishop generators see only their own piece type.
    pytest.param("8/8/8/8/3Q4/8/8/8 w - - 0 1", "rook_moves", [], id="rook-ignores-queen"),
    pytest.param("8/8/8/8/3Q4/8/8/8 w - - 0 1", "bishop_moves", [], id="bishop-ignores-queen"),
    pytest.param("8/8/8/8/3q4/8/8/R7 b - - 0 1", "rook_moves", [], id="black-ignores-white-rook"),
]


@pytest.mark.parametrize("fen, generator, expected", SLIDER_CASES)
def test_sliding_moves(fen, generator, expected):
    assert moves_of(fen, generator) == expected


@pytest.mark.parametrize("fen", [START_FEN, START_BLACK_FEN], ids=["white", "black"])
@pytest.mark.parametrize("generator", ["bishop_moves", "rook_moves", "queen_moves"])
def test_sliders_boxed_in_on_start(fen, generator):
    assert moves_of(fen, generator) == []


def test_queen_order_is_its_own_walk():
    """The queen walks the eight king directions in turn; it is not the bishop list then the rook list."""
    queen = moves_of("8/8/8/8/3Q4/8/8/8 w - - 0 1", "queen_moves")
    bishop = moves_of("8/8/8/8/3B4/8/8/8 w - - 0 1", "bishop_moves")
    rook = moves_of("8/8/8/8/3R4/8/8/8 w - - 0 1", "rook_moves")
    assert sorted(queen) == sorted(bishop + rook)
    assert queen != bishop + rook


def test_square_in_both_colours_blocks_as_own():
    board = board_from("8/8/8/8/8/p7/8/R7 w - - 0 1")
    board.set_pieces_or("P", bitboard("a3"))
    assert uci_list(board.rook_moves())[:2] == ["a1a2", "a1b1"]
    board.turn = False
    board.set_pieces_or("r", bitboard("a8"))
    assert uci_list(board.rook_moves())[:4] == ["a8b8", "a8c8", "a8d8", "a8e8"]
    assert "a8a3" not in uci_list(board.rook_moves())


# --- pawns ----------------------------------------------------------------------------------------

PAWN_CASES = [
    pytest.param(
        START_FEN,
        "h2h3 g2g3 f2f3 e2e3 d2d3 c2c3 b2b3 a2a3 h2h4 g2g4 f2f4 e2e4 d2d4 c2c4 b2b4 a2a4".split(),
        id="start-white",
    ),
    pytest.param(
        START_BLACK_FEN,
        "h7h6 g7g6 f7f6 e7e6 d7d6 c7c6 b7b6 a7a6 h7h5 g7g5 f7f5 e7e5 d7d5 c7c5 b7b5 a7a5".split(),
        id="start-black",
    ),
    pytest.param(
        "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", ["e7e8q", "e7e8r", "e7e8n", "e7e8b"], id="white-promotion"
    ),
    pytest.param(
        "4k3/8/8/8/8/8/3p4/K7 b - - 0 1", ["d2d1q", "d2d1r", "d2d1n", "d2d1b"], id="black-promotion"
    ),
    pytest.param("4k3/8/8/8/8/4N3/4P3/K7 w - - 0 1", [], id="push-blocked-own"),
    pytest.param("4k3/8/8/8/8/4n3/4P3/K7 w - - 0 1", [], id="push-blocked-enemy"),
    pytest.param("4k3/8/8/8/4n3/8/4P3/K7 w - - 0 1", ["e2e3"], id="double-blocked-enemy"),
    pytest.param("4k3/8/8/8/4N3/8/4P3/K7 w - - 0 1", ["e2e3"], id="double-blocked-own"),
    pytest.param("4k3/4p3/4P3/8/8/8/8/K7 b - - 0 1", [], id="black-push-blocked"),
    pytest.param("4k3/4p3/8/4P3/8/8/8/K7 b - - 0 1", ["e7e6"], id="black-double-blocked"),
    pytest.param("4k3/8/8/8/4P3/8/8/K7 w - - 0 1", ["e4e5"], id="no-double-off-second-rank"),
    # A pawn on its first rank has no double step: its second square is not on the fourth rank.
    pytest.param("7k/8/8/8/8/8/8/4P2K w - - 0 1", ["e1e2"], id="first-rank-single-only"),
    pytest.param("7k/4P3/8/8/8/8/8/K7 b - - 0 1", [], id="white-pawn-black-to-move"),
    pytest.param("4P3/8/8/8/8/8/8/8 w - - 0 1", [], id="last-rank-no-moves"),
    pytest.param("8/8/8/8/8/8/8/4p3 b - - 0 1", [], id="black-last-rank-no-moves"),
    pytest.param(
        "4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", ["e4e5", "c4c5", "c4d5", "e4d5"], id="two-captures-one-target"
    ),
    pytest.param(
        "4k3/8/8/2p1p3/3P4/8/8/4K3 b - - 0 1",
        ["e5e4", "c5c4", "e5d4", "c5d4"],
        id="black-two-captures-one-target",
    ),
    pytest.param("4k3/8/8/8/8/1p6/P7/4K3 w - - 0 1", ["a2a3", "a2a4", "a2b3"], id="a-file-capture"),
    pytest.param("4k3/8/8/8/8/6p1/7P/4K3 w - - 0 1", ["h2h3", "h2h4", "h2g3"], id="h-file-capture"),
    pytest.param("4k3/8/8/8/p7/8/7P/4K3 w - - 0 1", ["h2h3", "h2h4"], id="h-file-no-wrap"),
    pytest.param("4k3/8/8/8/8/8/P6p/4K3 w - - 0 1", ["a2a3", "a2a4"], id="a-file-no-wrap"),
    pytest.param("4k3/p7/8/7P/8/8/8/4K3 b - - 0 1", ["a7a6", "a7a5"], id="black-a-file-no-wrap"),
    pytest.param("4k3/P6p/8/8/8/8/8/4K3 b - - 0 1", ["h7h6", "h7h5"], id="black-h-file-no-wrap"),
    pytest.param("8/8/8/8/8/8/8/8 w - - 0 1", [], id="no-pawns"),
    pytest.param("8/8/8/3k4/4P3/8/8/4K3 w - - 0 1", ["e4e5", "e4d5"], id="captures-king"),
    pytest.param("4k3/8/8/8/8/8/3pP3/4K3 w - - 0 1", ["e2e3", "e2e4"], id="no-sideways-capture"),
    pytest.param(
        "r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
        "b7b8q b7b8r b7b8n b7b8b b7c8q b7c8r b7c8n b7c8b b7a8q b7a8r b7a8n b7a8b".split(),
        id="white-promotion-captures",
    ),
    pytest.param(
        "4k3/8/8/8/8/8/6p1/5B1R b - - 0 1",
        "g2g1q g2g1r g2g1n g2g1b g2h1q g2h1r g2h1n g2h1b g2f1q g2f1r g2f1n g2f1b".split(),
        id="black-promotion-captures",
    ),
    pytest.param(
        "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", ["e5e6", "c5c6", "e5d6", "c5d6"], id="white-en-passant"
    ),
    pytest.param(
        "4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1", ["e4e3", "c4c3", "e4d3", "c4d3"], id="black-en-passant"
    ),
    pytest.param(
        "4k3/8/8/PpP5/8/8/8/4K3 w - b6 0 1", ["c5c6", "a5a6", "c5b6", "a5b6"], id="white-en-passant-a-file"
    ),
    pytest.param("4k3/8/8/8/6pP/8/8/4K3 b - h3 0 1", ["g4g3", "g4h3"], id="black-en-passant-h-file"),
    # Neither the emptiness of the target nor a pawn behind it is looked at.
    pytest.param(
        "4k3/8/3n4/4P3/8/8/8/4K3 w - d6 0 1", ["e5e6", "e5d6", "e5d6"], id="en-passant-onto-occupied"
    ),
    pytest.param("4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", ["e5e6", "e5d6"], id="en-passant-without-pawn"),
    # The en-passant square does not pull pawns of another rank, nor wrap around the board edge.
    pytest.param("4k3/8/8/8/4P3/8/8/4K3 w - d5 0 1", ["e4e5"], id="en-passant-wrong-rank"),
    pytest.param("4k3/8/8/P7/8/8/8/4K3 w - h5 0 1", ["a5a6"], id="en-passant-no-wrap-a"),
    pytest.param("4k3/8/8/7P/8/8/8/4K3 w - a7 0 1", ["h5h6"], id="en-passant-no-wrap-h"),
    pytest.param("4k3/8/8/8/p7/8/8/4K3 b - h2 0 1", ["a4a3"], id="black-en-passant-no-wrap-a"),
    pytest.param("4k3/8/8/8/7p/8/8/4K3 b - a4 0 1", ["h4h3"], id="black-en-passant-no-wrap-h"),
    # An en-passant square belongs to the side to move only.
    pytest.param("4k3/8/8/8/2pPp3/8/8/4K3 w - d3 0 1", ["d4d5"], id="white-ignores-black-target"),
    pytest.param("4k3/8/8/2PpP3/8/8/8/4K3 b - d6 0 1", ["d5d4"], id="black-ignores-white-target"),
    pytest.param(
        "4k3/1P6/8/1pP5/8/8/8/4K3 w - b6 0 1",
        ["b7b8q", "b7b8r", "b7b8n", "b7b8b", "c5c6", "c5b6"],
        id="en-passant-after-promotions",
    ),
]


@pytest.mark.parametrize("fen, expected", PAWN_CASES)
def test_pawn_moves(fen, expected):
    assert moves_of(fen, "pawn_moves") == expected


def test_promotion_letters_lower_case_for_both_colours():
    white = board_from("k7/4P3/8/8/8/8/8/4K3 w - - 0 1").pawn_moves()
    black = board_from("4k3/8/8/8/8/8/3p4/K7 b - - 0 1").pawn_moves()
    assert [m.promotion for m in white] == ["q", "r", "n", "b"]
    assert [m.promotion for m in black] == ["q", "r", "n", "b"]
    assert {m.promotion for m in board_from(START_FEN).pawn_moves()} == {None}


OFF_BOARD_EN_PASSANT = "the en-passant field of the FEN names a square off the board (index out of range: "


@pytest.mark.parametrize(
    "fen, text",
    [
        pytest.param(
            "4k3/8/8/8/8/8/p7/1P2K3 w - - 0 1",
            "a white pawn stands on rank 1 and attacks a2 (index out of range: BOARD_SQUARES[4294967295])",
            id="white-pawn-b1-enemy-a2",
        ),
        pytest.param(
            "6p1/7P/8/8/8/8/8/4K2k b - - 0 1",
            "a black pawn stands on rank 8 and attacks h7 (index out of range: BOARD_SQUARES[64])",
            id="black-pawn-g8-enemy-h7",
        ),
        pytest.param(
            "4k3/8/8/4P3/8/8/8/4K3 w - e9 0 1",
            OFF_BOARD_EN_PASSANT + "BOARD_SQUARES[68])",
            id="en-passant-68-white",
        ),
        pytest.param(
            "4k3/8/8/8/4p3/8/8/4K3 b - e9 0 1",
            OFF_BOARD_EN_PASSANT + "BOARD_SQUARES[68])",
            id="en-passant-68-black",
        ),
        pytest.param(
            "4k3/8/8/4P3/8/8/8/4K3 w - e0 0 1",
            OFF_BOARD_EN_PASSANT + "BOARD_SQUARES[252])",
            id="en-passant-252",
        ),
    ],
)
def test_pawn_moves_failures(fen, text):
    board = board_from(fen)
    turn = board.turn
    with fatal_error(text):
        board.pawn_moves()
    assert board.turn == turn
    assert board.get_pieces("A") == board_from(fen).get_pieces("A")


# --- pseudo-legal moves ---------------------------------------------------------------------------

PSEUDO_CASES = [
    pytest.param(
        START_FEN,
        (
            "h2h3 g2g3 f2f3 e2e3 d2d3 c2c3 b2b3 a2a3 h2h4 g2g4 f2f4 e2e4 d2d4 c2c4 b2b4 a2a4 g1h3 g1f3 b1c3 "
            "b1a3"
        ).split(),
        id="start",
    ),
    # One piece of each kind: pawns, knights, king, bishops, rooks, queens, in that order.
    pytest.param(
        "4k3/8/8/8/8/8/3P4/QN2KB1R w K - 0 1",
        (
            "d2d3 d2d4 b1c3 b1a3 e1f2 e1e2 e1d1 f1g2 f1h3 f1e2 f1d3 f1c4 f1b5 f1a6 h1h2 h1h3 h1h4 h1h5 h1h6 "
            "h1h7 h1h8 h1g1 a1b2 a1c3 a1d4 a1e5 a1f6 a1g7 a1h8 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8"
        ).split(),
        id="every-kind-white",
    ),
    pytest.param(
        "qn2kb1r/3p4/8/8/8/8/8/4K3 b k - 0 1",
        (
            "d7d6 d7d5 b8c6 b8a6 e8d8 e8f7 e8e7 f8g7 f8h6 f8e7 f8d6 f8c5 f8b4 f8a3 h8g8 h8h7 h8h6 h8h5 h8h4 "
            "h8h3 h8h2 h8h1 a8b7 a8c6 a8d5 a8e4 a8f3 a8g2 a8h1 a8a7 a8a6 a8a5 a8a4 a8a3 a8a2 a8a1"
        ).split(),
        id="every-kind-black",
    ),
    # Castling is not a pseudo-legal move, and moves that leave the king attacked are kept.
    pytest.param(
        "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
        (
            "e1f2 e1e2 e1d2 e1f1 e1d1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8 h1g1 h1f1 a1a2 a1a3 a1a4 a1a5 a1a6 "
            "a1a7 a1a8 a1b1 a1c1 a1d1"
        ).split(),
        id="no-castling",
    ),
    pytest.param(
        "4r1k1/8/8/8/8/8/4B3/4K3 w - - 0 1",
        "e1f2 e1d2 e1f1 e1d1 e2f3 e2g4 e2h5 e2d3 e2c4 e2b5 e2a6 e2f1 e2d1".split(),
        id="pinned-piece-kept",
    ),
]


@pytest.mark.parametrize("fen, expected", PSEUDO_CASES)
def test_pseudo_legal_moves(fen, expected):
    assert moves_of(fen, "pseudo_legal_moves") == expected


GENERATORS_IN_ORDER = [
    "pawn_moves",
    "knight_moves",
    "king_moves",
    "bishop_moves",
    "rook_moves",
    "queen_moves",
]


@pytest.mark.parametrize(
    "fen",
    [
        START_FEN,
        START_BLACK_FEN,
        KIWIPETE_FEN,
        PROMOTIONS_FEN,
        "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1",
        "4k3/8/8/8/2pPp3/8/8/4K3 b - d3 0 1",
    ],
)
def test_pseudo_legal_joins_generators_in_order(fen):
    board = board_from(fen)
    joined = []
    for generator in GENERATORS_IN_ORDER:
        joined += uci_list(getattr(board, generator)())
    assert uci_list(board.pseudo_legal_moves()) == joined


def test_pseudo_legal_fails_without_own_king():
    board = board_from("4k3/8/8/8/8/8/4P3/8 w - - 0 1")
    with fatal_error():
        board.pseudo_legal_moves()
    assert board.turn is True


# --- attack queries -------------------------------------------------------------------------------

ATTACK_CASES = [
    pytest.param(START_FEN, "f6", True, id="start-f6-by-knight-and-pawn"),
    pytest.param(START_FEN, "f3", False, id="start-f3-only-other-side-asked"),
    pytest.param(START_FEN, "d7", False, id="own-piece-of-attacker-never-attacked"),
    pytest.param(START_FEN, "e2", False, id="start-e2"),
    pytest.param("4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", "e4", True, id="pawn-push-counts"),
    pytest.param("4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", "e3", False, id="no-double-push-off-start"),
    pytest.param("4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", "e5", True, id="double-push-counts"),
    pytest.param("4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", "d4", False, id="empty-diagonal-not-attacked"),
    pytest.param("4k3/8/8/4p3/3N4/8/8/4K3 w - - 0 1", "d4", True, id="occupied-diagonal-attacked"),
    pytest.param("4k3/8/8/4P3/8/8/8/4K3 b - - 0 1", "d6", False, id="white-pawn-empty-diagonal"),
    pytest.param("4k3/8/8/3pP3/8/8/8/4K3 b - d6 0 1", "d6", True, id="white-en-passant-square"),
    pytest.param("4k3/8/8/3pP3/8/8/8/4K3 b - - 0 1", "d6", False, id="no-en-passant-square"),
    pytest.param("4k3/8/8/8/3Pp3/8/8/4K3 w - d3 0 1", "d3", True, id="black-en-passant-square"),
    pytest.param("4k3/8/8/8/3Pp3/8/8/4K3 w - - 0 1", "d3", False, id="black-no-en-passant-square"),
    pytest.param("4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "d1", True, id="rook-ray"),
    pytest.param("4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1", True, id="rook-reaches-king"),
    pytest.param("4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "f1", False, id="rook-stops-at-king"),
    pytest.param("4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "h2", False, id="rook-no-wrap"),
    pytest.param("4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e7", True, id="black-king-steps"),
]


@pytest.mark.parametrize("fen, name, expected", ATTACK_CASES)
def test_is_attacked(fen, name, expected):
    board = board_from(fen)
    assert board._is_attacked(square(name)) is expected


@pytest.mark.parametrize("number", [64, 100, 255])
def test_is_attacked_off_board_square_never_matches(number):
    assert board_from(START_FEN)._is_attacked(number) is False


def test_is_attacked_takes_true_as_square_one():
    board = board_from("4k3/8/8/8/8/8/8/1r2K3 w - - 0 1")
    assert board._is_attacked(True) is board._is_attacked(1) is False
    board = board_from("4k3/8/8/8/8/8/8/r3K3 w - - 0 1")
    assert board._is_attacked(True) is True


@pytest.mark.parametrize(
    "argument, error",
    [(256, OverflowError), (-1, OverflowError), (3.0, TypeError), ("a1", TypeError), (None, TypeError)],
)
def test_is_attacked_conversion_errors(argument, error):
    board = board_from(START_FEN)
    with pytest.raises(error):
        board._is_attacked(argument)
    assert board.turn is True
    assert uci_list(board.pseudo_legal_moves())[0] == "h2h3"


CHECK_CASES = [
    pytest.param(START_FEN, False, id="start"),
    pytest.param("k3r3/8/8/8/8/8/8/4K3 w - - 0 1", True, id="rook-on-file"),
    pytest.param("k3r3/8/8/8/8/8/8/4K3 b - - 0 1", False, id="rook-on-file-black-to-move"),
    pytest.param("k3r3/8/8/8/4P3/8/8/4K3 w - - 0 1", False, id="file-blocked"),
    pytest.param("4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", True, id="pawn-diagonal-onto-king"),
    pytest.param("4k3/8/8/8/8/4p3/8/4K3 w - - 0 1", False, id="pawn-straight-ahead"),
    pytest.param("4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", True, id="knight"),
    pytest.param("4k3/8/8/8/8/8/4K3/8 b - - 0 1", False, id="black-not-in-check"),
    pytest.param("4k3/3P4/8/8/8/8/8/4K3 b - - 0 1", True, id="black-by-white-pawn"),
    pytest.param("8/8/8/8/8/8/3k4/4K3 w - - 0 1", True, id="adjacent-king-counts"),
    # Only the own king on the highest square counts.
    pytest.param("r3k3/8/8/8/8/8/8/K6K w - - 0 1", False, id="lower-king-attacked"),
    pytest.param("4k2r/8/8/8/8/8/8/K6K w - - 0 1", True, id="higher-king-attacked"),
    # No own king: false, as long as the other side has one.
    pytest.param("4k3/8/8/8/8/8/8/r7 w - - 0 1", False, id="no-own-king"),
]


@pytest.mark.parametrize("fen, expected", with_unusable_en_passant(CHECK_CASES))
def test_is_check(fen, expected):
    assert board_from(fen).is_check() is expected


QUERIES = [
    pytest.param(lambda b: b.pseudo_legal_moves(), id="pseudo_legal_moves"),
    pytest.param(lambda b: b.pawn_moves(), id="pawn_moves"),
    pytest.param(lambda b: b._is_attacked(square("d4")), id="_is_attacked-d4"),
    pytest.param(lambda b: b._is_attacked(square("e4")), id="_is_attacked-e4"),
    pytest.param(lambda b: b.is_check(), id="is_check"),
]


@pytest.mark.parametrize("query", QUERIES)
@pytest.mark.parametrize(
    "fen",
    [
        "4k3/8/8/4p3/3N4/8/8/4K3 w - - 0 1",
        "4k3/8/8/4p3/3N4/8/8/4K3 b - - 0 1",
        "k3r3/8/8/8/8/8/8/4K3 w - - 0 1",
    ],
)
def test_queries_leave_turn_and_position(fen, query):
    board = board_from(fen)
    turn = board.turn
    pieces = [board.get_pieces(letter) for letter in "PRNBQKWA"]
    moves = uci_list(board.pseudo_legal_moves())
    query(board)
    query(board)
    assert board.turn is turn
    assert [board.get_pieces(letter) for letter in "PRNBQKWA"] == pieces
    assert uci_list(board.pseudo_legal_moves()) == moves


@pytest.mark.parametrize(
    "fen, call",
    [
        pytest.param("8/8/8/8/8/8/8/4K3 w - - 0 1", "is_check", id="is_check-no-enemy-king"),
        pytest.param("8/8/8/8/8/8/8/4K3 w - - 0 1", "_is_attacked", id="_is_attacked-no-enemy-king"),
        pytest.param("4k3/8/8/8/8/8/8/8 b - - 0 1", "is_check", id="black-is_check-no-enemy-king"),
        pytest.param("4k3/8/8/8/4p3/8/8/4K3 w - e9 0 1", "_is_attacked", id="enemy-pawn-scan-bad-en-passant"),
    ],
)
def test_attack_query_failures_restore_turn(fen, call):
    board = board_from(fen)
    turn = board.turn
    with fatal_error():
        if call == "is_check":
            board.is_check()
        else:
            board._is_attacked(0)
    assert board.turn is turn
    assert board.get_pieces("A") == board_from(fen).get_pieces("A")


def test_move_lists_are_new_objects():
    board = board_from(START_FEN)
    first, second = board.pseudo_legal_moves(), board.pseudo_legal_moves()
    assert all(a is not b for a, b in zip(first, second, strict=True))
    first[0].to_square = 63
    assert uci_list(board.pseudo_legal_moves())[0] == "h2h3"
    assert isinstance(first[0], vondrel.Move)
