#!/usr/bin/env python3
"""Refuses the forms docs/CONVENTIONS.md retires ("One way to do X").

Each rule names the retired form, where it is allowed (the runtime and the
lock header that implement the one way, and the networking stack, which keeps
its own style), and what to write instead."""
import pathlib
import re
import sys

top = pathlib.Path(__file__).resolve().parent.parent

# The networking stack keeps its own style; the runtime implements casts,
# registrations and its reader-writer tables itself.
EXEMPT_ALWAYS = ("Sources/Torvane/",)
RUNTIME = ("Platform/ObjC/",)


def rule(name, pattern, instead, allowed=(), only=None, tests_only=False, skip_tests=False):
    return {
        "name": name,
        "pattern": re.compile(pattern),
        "instead": instead,
        "allowed": tuple(allowed),
        "only": only,
        "tests_only": tests_only,
        "skip_tests": skip_tests,
    }


RULES = [
    rule("dynamic_cast", r"\bdynamic_cast<", "dyn_cast<T>(object) (may fail) or cast<T>(object) (asserted)", allowed=RUNTIME),
    rule("static_cast of an object pointer",
        r"\bstatic_cast<\s*(const\s+)?(?!NSObject\b)(NS|UI|CA|HV|CT|CL|AB|RT)[A-Za-z0-9_]*\s*\*\s*>",
        "cast<T>(object) where it cannot fail, dyn_cast<T>(object) where it may", allowed=RUNTIME),
    rule("standard lock",
        r"\bstd::(mutex|recursive_mutex|timed_mutex|shared_mutex|lock_guard|unique_lock|scoped_lock|shared_lock|condition_variable(_any)?)\b",
        "Lock / RecursiveLock with Locker and Condition (ObjC/Lock.h), members GUARDED_BY the lock",
        allowed=("Platform/ObjC/include/ObjC/Lock.h", "Platform/ObjC/NSObject.cpp", "Platform/ObjC/AssociatedObjects.cpp",
                 "Platform/ObjC/Synchronized.cpp", "Platform/ObjC/MethodTable.h", "Platform/ObjC/MethodTables.cpp",
                 # the standard-lock queue that the serial queue is measured against
                 "Platform/Dispatch/Benchmarks/DispatchBenchmark.cpp")),
    rule("once flag", r"\bstd::(call_once|once_flag)\b|\bdispatch_once(_f)?\s*\(",
        "a function-local `static T* const shared = make<T>().leakRef();`",
        allowed=("Platform/Dispatch/",)),
    rule("objc_implements", r"\bobjc_implements\s*\(", "OBJC_METHOD_SELECTORS beside the protocol; overriding is implementing"),
    rule("untyped method entry", r"\bobjc_(class_)?method\s*(<[^>,]*>)?\s*\(\s*\"", "objc_method<&Class::member, \"selector:\">()"),
    rule("raw delegate", r"^\s*(?!WeakId<)[A-Za-z_][\w:<>]*\s*\*\s*m_(delegate|dataSource)\b",
        "WeakId<P> m_delegate; with Id<P> delegate() const"),
    rule("strong or class-typed delegate", r"^\s*(Id|Ref|Weak)<[^;()]*>\s+m_(delegate|dataSource)\s*[;{=]",
        "WeakId<P> m_delegate; with Id<P> delegate() const"),
    rule("test string helper",
        r"^\s*(static\s+|inline\s+)?(std::string|Ref<NSString>)\s+(utf8|text|S|str|string)\s*\(\s*(const\s+)?(NSString|NSObject|const char|std::string_view)\b",
        "str(object) and ns(text) from Testing/Strings.h", tests_only=True),
]

CATEGORY_HEADER = re.compile(r"^Sources/.+/include/.+/[A-Za-z]+\+[A-Za-z]+\.h$")
FUNCTION_DECLARATION = re.compile(r"^(?:inline\s+)?(?:const\s+)?[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]([a-z][A-Za-z0-9_]*)\s*\([^;{]*\)\s*(?:const\s*)?;")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return "\n".join(line.split("//", 1)[0] for line in text.split("\n"))


def check_category_header(path, text, failures):
    """Free functions of a category header live in namespace hv."""
    depth_stack = []  # namespace names of open braces ("" for other braces)
    pending_namespace = None
    for n, line in enumerate(text.split("\n"), 1):
        stripped = line.strip()
        namespace_match = re.match(r"namespace\s+(\w+)\s*\{", stripped)
        in_hv = "hv" in depth_stack
        at_namespace_scope = all(name for name in depth_stack)
        if at_namespace_scope and not in_hv and FUNCTION_DECLARATION.match(stripped) and not stripped.startswith(("return", "using", "typedef")):
            failures.append(f"{path}:{n}: category function outside namespace hv: {stripped[:80]}")
        for ch in stripped:
            if ch == "{":
                depth_stack.append(namespace_match.group(1) if namespace_match and pending_namespace is None else "")
                pending_namespace = True if namespace_match else None
            elif ch == "}":
                if depth_stack:
                    depth_stack.pop()
        pending_namespace = None


def main():
    failures = []
    files = [p for area in ("Platform", "Sources", "Testing", "App") for p in (top / area).rglob("*") if p.suffix in (".h", ".cpp")]
    for file in sorted(files):
        path = file.relative_to(top).as_posix()
        if path.startswith(EXEMPT_ALWAYS):
            continue
        is_test = "/Tests/" in path or path.startswith("Testing/Tests/")
        text = strip_comments(file.read_text(errors="replace"))
        lines = text.split("\n")
        for r in RULES:
            if path.startswith(r["allowed"]) or path in r["allowed"]:
                continue
            if r["tests_only"] and not is_test:
                continue
            for n, line in enumerate(lines, 1):
                if r["pattern"].search(line):
                    failures.append(f"{path}:{n}: {r['name']}: write {r['instead']}")
        if CATEGORY_HEADER.match(path):
            check_category_header(path, text, failures)
    for failure in failures:
        print(failure)
    print(f"conventions: {'ok' if not failures else str(len(failures)) + ' retired forms'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
