"""Faults a test injects, per server instance.

A plan is {"rules": [rule...], "certificate": "good" | "untrusted" |
"expired" | "wrong_host"}. A rule matches requests by "match" ({"path":
glob, "method", "params": {key: value}}); of the matching requests it skips
the first "skip" (default 0) and applies to the next "times" (default: all
later ones). What it does, in this order:
  "delay": seconds to wait before answering;
  "drop": true to close the connection without answering (reset);
  "status" (with optional "body"): answer that status instead (5xx bursts);
  "content_type": answer with that Content-Type;
  "reset_after": send the headers and that many body bytes, then reset;
  "truncate_after": announce the whole length, send that many bytes, close."""
import fnmatch
import threading

CERTIFICATES = ("good", "untrusted", "expired", "wrong_host")
RULE_KEYS = {"match", "skip", "times", "delay", "drop", "status", "body", "content_type", "reset_after",
             "truncate_after", "description"}


class FaultPlanError(ValueError):
    pass


class Faults:
    def __init__(self, plan=None):
        self.lock = threading.Lock()
        self.rules = []
        self.certificate = "good"
        self.set_plan(plan or {})

    def set_plan(self, plan):
        if not isinstance(plan, dict):
            raise FaultPlanError("a fault plan is a JSON object")
        rules = plan.get("rules", [])
        certificate = plan.get("certificate", "good")
        if certificate not in CERTIFICATES:
            raise FaultPlanError(f"certificate must be one of {CERTIFICATES}")
        if not isinstance(rules, list):
            raise FaultPlanError("rules must be a list")
        checked = []
        for rule in rules:
            if not isinstance(rule, dict) or set(rule) - RULE_KEYS:
                raise FaultPlanError(f"bad rule {rule!r}")
            if not isinstance(rule.get("match", {}), dict):
                raise FaultPlanError("match must be an object")
            checked.append(dict(rule, seen=0))
        with self.lock:
            self.rules = checked
            self.certificate = certificate

    def plan(self):
        with self.lock:
            return {"certificate": self.certificate,
                    "rules": [{k: v for k, v in rule.items()} for rule in self.rules]}

    @staticmethod
    def matches(rule, request):
        match = rule.get("match", {})
        if "path" in match and not fnmatch.fnmatchcase(request.path, match["path"]):
            return False
        if "method" in match and match["method"].upper() != request.method:
            return False
        for key, value in match.get("params", {}).items():
            if request.params.get(key) != value:
                return False
        return True

    def for_request(self, request):
        """The rules that apply to this request (their counters advance)."""
        applied = []
        with self.lock:
            for rule in self.rules:
                if not self.matches(rule, request):
                    continue
                rule["seen"] += 1
                skip, times = int(rule.get("skip", 0)), rule.get("times")
                if rule["seen"] <= skip or (times is not None and rule["seen"] > skip + int(times)):
                    continue
                applied.append(rule)
        return applied
