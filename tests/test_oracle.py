"""Random games played side by side with the `chess` package as an independent reference.

At every ply both libraries must agree on the diagram, the side to move, the legal moves (as UCI text,
duplicates counted), check, checkmate, stalemate and which sides may still castle; a vondrel Board set
up from the reference's FEN of the same position must agree too. Games stop at checkmate, stalemate or
the ply limit only: vondrel has no draw rules, so the reference's draw claims are never consulted.

The default run plays a few hundred games. More games (and other seeds) are opt-in:

    VONDREL_ORACLE_GAMES=2000 VONDREL_ORACLE_SEED=7 python -m pytest tests/test_oracle.py
"""

import os
import random

import pytest

import vondrel
from positions import read_perft_table

chess = pytest.importorskip("chess")

GAMES = int(os.environ.get("VONDREL_ORACLE_GAMES", "210"))
SEED = int(os.environ.get("VONDREL_ORACLE_SEED", "0"))
PLY_LIMIT = 160
# Castling, en passant and promotions are rare in random play; take one with this chance when offered.
SPECIAL_MOVE_CHANCE = 0.5

# No pawn of the side to move can reach, or capture onto, its own second rank.
UNUSABLE_EN_PASSANT = {"w": "d2", "b": "d7"}

START_FENS = [position.fen for position in read_perft_table()]


def games_for(position_index):
    share, extra = divmod(GAMES, len(START_FENS))
    return share + (1 if position_index < extra else 0)


def castling_sides(board):
    """Whether White and Black still hold a castling right, read without changing the Board."""
    turn = board.turn
    sides = []
    for side in (True, False):
        board.turn = side
        sides.append(board._check_castling_rights())
    board.turn = turn
    return sides


def vondrel_view(board):
    legal = board.legal_moves()
    return {
        "diagram": str(board),
        "white to move": board.turn,
        "legal moves": sorted(move.uci() for move in legal),
        "is_check": board.is_check(),
        "is_checkmate": board.is_checkmate(),
        "is_stalemate": board.is_stalemate(),
        "is_game_over": board.is_game_over(),
        "castling sides": castling_sides(board),
    }, legal


def reference_view(board):
    checkmate, stalemate = board.is_checkmate(), board.is_stalemate()
    return {
        "diagram": str(board),
        "white to move": board.turn == chess.WHITE,
        "legal moves": sorted(move.uci() for move in board.legal_moves),
        "is_check": board.is_check(),
        "is_checkmate": checkmate,
        "is_stalemate": stalemate,
        "is_game_over": checkmate or stalemate,
        "castling sides": [board.has_castling_rights(chess.WHITE), board.has_castling_rights(chess.BLACK)],
    }


def differences(label, ours, theirs):
    return [
        f"{label} {key}: vondrel {ours[key]!r}, chess {theirs[key]!r}"
        for key in theirs
        if ours[key] != theirs[key]
    ]


def choose(rng, reference):
    moves = sorted(reference.legal_moves, key=lambda move: move.uci())
    special = [m for m in moves if reference.is_castling(m) or reference.is_en_passant(m) or m.promotion]
    if special and rng.random() < SPECIAL_MOVE_CHANCE:
        return rng.choice(special)
    return rng.choice(moves)


def play_game(fen, seed):
    """Plays one seeded game; returns the list of disagreements (empty when none)."""
    rng = random.Random(seed)
    ours, reference = vondrel.Board(fen), chess.Board(fen)
    diagrams = []
    for ply in range(PLY_LIMIT + 1):
        where = f"seed {seed} ply {ply} ({reference.fen()})"
        expected = reference_view(reference)
        seen, legal = vondrel_view(ours)
        problems = differences(f"{where} played:", seen, expected)
        fens = {reference.fen(), reference.fen(en_passant="fen")}
        fields = reference.fen().split(" ")
        if fields[3] == "-":
            fens.add(" ".join(fields[:3] + [UNUSABLE_EN_PASSANT[fields[1]]] + fields[4:]))
        for reference_fen in sorted(fens):
            rebuilt, _ = vondrel_view(vondrel.Board(reference_fen))
            problems += differences(f"{where} rebuilt from {reference_fen!r}:", rebuilt, expected)
        if problems or expected["is_game_over"] or ply == PLY_LIMIT:
            break
        move = choose(rng, reference).uci()
        diagrams.append(seen["diagram"])
        ours.apply_move(next(m for m in legal if m.uci() == move))
        reference.push_uci(move)
    if problems:
        return problems
    # Unwind the whole game: every pop hands back the move and the position before it.
    while reference.move_stack:
        expected_move = reference.pop().uci()
        popped = ours.pop().uci()
        if popped != expected_move or str(ours) != diagrams.pop():
            return [f"seed {seed}: pop gave {popped} for {expected_move} or another position"]
    if vondrel_view(ours)[0] != reference_view(reference):
        return [f"seed {seed}: unwound game differs from its start"]
    return []


@pytest.mark.parametrize("position_index", range(len(START_FENS)), ids=lambda i: f"position-{i + 1}")
def test_random_games_agree_with_reference(position_index):
    fen = START_FENS[position_index]
    problems = []
    for game in range(games_for(position_index)):
        problems += play_game(fen, seed=SEED * 1_000_003 + position_index * 100_000 + game)
    assert not problems, "\n".join(problems[:20])
