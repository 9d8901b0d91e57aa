"""The application's generated operations (Data/operations/queries.json), so
that a request by friendly name or known persisted id can be answered
before the client's query texts exist."""
import json
import os


class Operations:
    def __init__(self, operations_dir):
        with open(os.path.join(operations_dir, "queries.json"), encoding="utf-8") as f:
            data = json.load(f)
        self.by_name = {}
        for group in ("queries", "payload_queries", "mutation_queries"):
            self.by_name.update(data.get(group, {}))
        self.by_persisted_id = {}
        for name, record in self.by_name.items():
            if record.get("persisted_id"):
                self.by_persisted_id.setdefault(record["persisted_id"], name)

    def get(self, name):
        return self.by_name.get(name)
