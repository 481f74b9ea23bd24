"""Argument objects that run Python code inside a conversion, shared by the tests and by
tools/refleak_check.py. Nothing here needs more than the standard library."""


class Index:
    """An integer that is not an int: it converts through __index__."""

    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value

    def __repr__(self):
        return f"Index({self.value})"


class IndexRaises:
    def __index__(self):
        raise ValueError("from __index__")

    def __repr__(self):
        return "IndexRaises()"


class IndexNotInt:
    def __index__(self):
        return 1.5


class IndexCalls:
    """Runs action() from inside the conversion and gives `value`, or what action() returned when no
    value is given. While a Board is borrowed by the call being converted, a conflicting call on it raises
    RuntimeError, which either leaves the hook (caught=False) or is swallowed (caught=True)."""

    def __init__(self, action, value=None, caught=False):
        self.action = action
        self.value = value
        self.caught = caught

    def __index__(self):
        try:
            result = self.action()
        except RuntimeError:
            if not self.caught:
                raise
            result = None
        return result if self.value is None else self.value


class Text(str):
    """A subclass of str, which every text argument must accept like a str."""
