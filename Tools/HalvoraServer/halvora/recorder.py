"""What the server received: every top-level request in arrival order, kept
in memory for the control port and appended as JSON lines to
<state>/requests.jsonl."""
import json
import threading
import time


class Recorder:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.records = []
        open(path, "w").close()

    def record(self, request, listener):
        entry = request.describe()
        with self.lock:
            entry["sequence"] = len(self.records) + 1
            entry["time"] = time.time()
            entry["listener"] = listener
            self.records.append(entry)
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry, separators=(",", ":")) + "\n")
        return entry

    def since(self, sequence):
        with self.lock:
            return [r for r in self.records if r["sequence"] > sequence]
