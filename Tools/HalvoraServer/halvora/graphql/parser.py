"""The query-text grammar the client writes:

    document  := [("Query" | "Mutation") Name [":"]] root | ... "{" root "}"
    root      := call "(" argument ")" "{" selection "}"
    selection := [item ("," item)*]
    item      := field ("." call "(" parameter ")")* [" as " alias] ["{" selection "}"]

Blanks and line breaks between tokens are allowed. The root argument may
escape , . ( ) < > { } and backslash with a backslash; "<name>" stands for
a query parameter."""
import re


class QuerySyntaxError(Exception):
    pass


class Field:
    __slots__ = ("name", "calls", "alias", "selection")

    def __init__(self, name, calls, alias, selection):
        self.name = name
        self.calls = calls  # list of (call, parameter text)
        self.alias = alias
        self.selection = selection  # list of Field, or None for a leaf

    @property
    def response_key(self):
        return self.alias or self.name

    def call(self, name):
        for call, parameter in self.calls:
            if call == name:
                return parameter
        return None


class Query:
    __slots__ = ("kind", "name", "root_call", "root_argument", "selection")

    def __init__(self, kind, name, root_call, root_argument, selection):
        self.kind = kind
        self.name = name
        self.root_call = root_call
        self.root_argument = root_argument
        self.selection = selection


_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


class _Reader:
    def __init__(self, text):
        self.text = text
        self.at = 0

    def fail(self, message):
        raise QuerySyntaxError(f"{message} at offset {self.at}")

    def blanks(self):
        while self.at < len(self.text) and self.text[self.at] in " \t\r\n":
            self.at += 1

    def peek(self):
        self.blanks()
        return self.text[self.at] if self.at < len(self.text) else ""

    def take(self, char):
        if self.peek() != char:
            self.fail(f"expected {char!r}")
        self.at += 1

    def name(self):
        self.blanks()
        match = _NAME.match(self.text, self.at)
        if not match:
            self.fail("expected a name")
        self.at = match.end()
        return match.group(0)

    def raw_until_close(self, escapes):
        """The text up to the ")" that closes the "(" just taken."""
        depth, out = 0, []
        while self.at < len(self.text):
            char = self.text[self.at]
            if escapes and char == "\\" and self.at + 1 < len(self.text):
                out.append(self.text[self.at + 1])
                self.at += 2
                continue
            if char == "(":
                depth += 1
            elif char == ")":
                if depth == 0:
                    self.at += 1
                    return "".join(out)
                depth -= 1
            out.append(char)
            self.at += 1
        self.fail("unclosed (")


def parse(text):
    if not isinstance(text, str) or not text.strip():
        raise QuerySyntaxError("empty query")
    reader = _Reader(text)
    kind, name = "query", None
    reader.blanks()
    for word, word_kind in (("Query", "query"), ("Mutation", "mutation")):
        if text.startswith(word + " ", reader.at) or text.startswith(word + "\n", reader.at):
            reader.at += len(word)
            kind = word_kind
            name = reader.name()
            if reader.peek() == ":":
                reader.take(":")
            break
    wrapped = reader.peek() == "{"
    if wrapped:
        reader.take("{")
    root_call = reader.name()
    argument = ""
    if reader.peek() == "(":
        reader.take("(")
        argument = reader.raw_until_close(escapes=True)
    reader.take("{")
    selection = _selection(reader)
    reader.take("}")
    if wrapped:
        reader.take("}")
    if reader.peek():
        reader.fail("text after the query")
    return Query(kind, name, root_call, argument, selection)


def _selection(reader):
    items = []
    if reader.peek() == "}":
        return items
    while True:
        items.append(_item(reader))
        if reader.peek() != ",":
            return items
        reader.take(",")


def _item(reader):
    name = reader.name()
    calls = []
    while reader.peek() == ".":
        reader.take(".")
        call = reader.name()
        reader.take("(")
        calls.append((call, reader.raw_until_close(escapes=False)))
    alias = None
    reader.blanks()
    if reader.text.startswith("as", reader.at) and reader.at > 0 and reader.text[reader.at - 1] in " \t\r\n":
        after = reader.at + 2
        if after < len(reader.text) and reader.text[after] in " \t\r\n":
            reader.at = after
            alias = reader.name()
    selection = None
    if reader.peek() == "{":
        reader.take("{")
        selection = _selection(reader)
        reader.take("}")
    return Field(name, calls, alias, selection)


_VARIABLE = re.compile(r"<([^<>]+)>")


def substitute(text, parameters, missing):
    """Replaces every "<name>" by the parameter's text; `missing` collects
    names without a value."""
    def value(match):
        key = match.group(1)
        if key not in parameters or parameters[key] is None:
            missing.append(key)
            return ""
        found = parameters[key]
        if isinstance(found, bool):
            return "true" if found else "false"
        if isinstance(found, (list, tuple)):
            return ",".join(str(v) for v in found)
        return str(found)
    return _VARIABLE.sub(value, text)
