"""The Board's methods as Python sees them, in the order the class lists them: each parameter's name and
the kind of value it converts. The binding tests, the property model, the check of the stubs and
tools/refleak_check.py all read this one table, so a new method is added to it once."""

# The kinds of value a parameter converts. An integer kind is the largest value the parameter takes.
U8, U32, U64 = 2**8 - 1, 2**32 - 1, 2**64 - 1
CHAR, OPTIONAL_CHAR, TEXT, BOOL, MOVE, STATE = "char", "optional char", "text", "bool", "move", "state"

BOARD_METHODS = {
    "set_board": [],
    "get_pieces": [("piece_type", CHAR)],
    "set_pieces_or": [("piece_type", CHAR), ("bitboard", U64)],
    "set_pieces_xor": [("piece_type", CHAR), ("bitboard", U64)],
    "pawn_moves": [],
    "knight_moves": [],
    "king_moves": [],
    "bishop_moves": [],
    "rook_moves": [],
    "queen_moves": [],
    "pseudo_legal_moves": [],
    "_is_attacked": [("square", U8)],
    "is_check": [],
    "_castling_moves": [],
    "legal_moves": [],
    "_reset_half_move_clock": [("from_mask", U64), ("to_mask", U64)],
    "_check_castling_rights": [],
    "_remove_castling_rights": [("id", CHAR)],
    "apply_move": [("mov", MOVE)],
    "is_checkmate": [],
    "is_stalemate": [],
    "is_game_over": [],
    "_restore": [("board_state", STATE)],
    "pop": [],
}

# The annotation the stubs give a parameter of each kind.
STUB_ANNOTATIONS = {
    U8: "SupportsIndex",
    U32: "SupportsIndex",
    U64: "SupportsIndex",
    CHAR: "str",
    OPTIONAL_CHAR: "str | None",
    TEXT: "str | None",
    BOOL: "bool",
    MOVE: "Move",
    STATE: "BoardState",
}


def parameter_names(method):
    return tuple(name for name, _ in BOARD_METHODS[method])
