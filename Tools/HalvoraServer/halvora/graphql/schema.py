"""The schema the application knows, read from Data/model: types with their
rows, abstract types with their members, root calls."""
import json
import os

SCALARS = {"Boolean", "Color", "Float", "Int", "String", "Time", "Url"}


class Row:
    __slots__ = ("key", "type", "list")

    def __init__(self, key, type_name, is_list):
        self.key = key
        self.type = type_name
        self.list = is_list

    @property
    def is_scalar(self):
        return self.type in SCALARS


class Schema:
    def __init__(self, model_dir):
        with open(os.path.join(model_dir, "schema.json"), encoding="utf-8") as f:
            schema = json.load(f)
        with open(os.path.join(model_dir, "root_calls.json"), encoding="utf-8") as f:
            roots = json.load(f)
        with open(os.path.join(model_dir, "abstract.json"), encoding="utf-8") as f:
            abstract = json.load(f)
        self.types = {}
        self.abstract = set()
        for name, record in schema["types"].items():
            self.types[name] = {row["key"]: Row(row["key"], row["type"], row["list"]) for row in record["rows"]}
            if record["abstract"]:
                self.abstract.add(name)
        self.members = {name: set(members) for name, members in abstract["members"].items()}
        self.abstract.update(self.members)
        self.root_calls = {call["name"]: call for call in roots["root_calls"]}

    def has_type(self, name):
        return name in self.types or name in self.abstract or name in self.root_return_types()

    def root_return_types(self):
        return {call["return_type"] for call in self.root_calls.values()}

    def is_abstract(self, name):
        return name in self.abstract

    def rows(self, type_name):
        return self.types.get(type_name, {})

    def row(self, type_name, key):
        return self.types.get(type_name, {}).get(key)

    def conforms(self, concrete, declared):
        """Whether an object of type `concrete` may stand where `declared` is expected."""
        return concrete == declared or concrete in self.members.get(declared, ())

    def connection_node_type(self, type_name):
        """For a connection type (rows "edges" with "node", or "nodes"): the node type; else None."""
        rows = self.rows(type_name)
        if "page_info" not in rows and "edges" not in rows and "nodes" not in rows:
            return None
        if "nodes" in rows and rows["nodes"].list:
            return rows["nodes"].type
        edges = rows.get("edges")
        if edges is not None and edges.list:
            node = self.row(edges.type, "node")
            if node is not None:
                return node.type
        return None
