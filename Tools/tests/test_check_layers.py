"""Tests of Tools/check-layers.py on small trees of libraries made for each
case: rules for libraries that do not exist yet are accepted, and includes
that break a rule still fail."""
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECKER = pathlib.Path(__file__).resolve().parent.parent / "check-layers.py"

RULES = """
[roots]
Torvane: mossbank/

[rules]
Foundation:                          # the lowest
Torvane:                             # the stack
HVBase: Foundation
HVBridge: Foundation HVBase Torvane  # the one library over the stack
HVNetworker: Foundation HVBase HVBridge
HVNetworker/Stack/: Torvane          # the folder that subclasses the stack
HVFuture: HVNetworker                # not written yet
"""


class CheckLayersTest(unittest.TestCase):
    def tree(self, files, rules=RULES):
        """A repository with `files` (path -> text) and the rules; returns
        the checker's exit status and output."""
        root = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        (root / "Tools").mkdir()
        (root / "Tools/layers.txt").write_text(textwrap.dedent(rules))
        for library in ("Platform/Foundation", "Sources/HVBase", "Sources/Torvane", "Sources/HVBridge", "Sources/HVNetworker"):
            (root / library).mkdir(parents=True)
            (root / library / "CMakeLists.txt").write_text("")
        for d in ("Platform/Foundation/include/Foundation", "Sources/HVBase/include/HVBase", "Sources/HVBridge/include/HVBridge"):
            (root / d).mkdir(parents=True)
        for path, text in files.items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text)
        run = subprocess.run([sys.executable, str(CHECKER), "--root", str(root)], capture_output=True, text=True)
        return run.returncode, run.stdout

    def test_rules_for_libraries_not_written_yet_are_accepted(self):
        status, output = self.tree({
            "Sources/HVNetworker/Requester.cpp": "#include <HVBridge/Bytes.h>\n#include <HVBase/Assert.h>\n",
            "Sources/HVBridge/Bytes.cpp": "#include <mossbank/IOBuf.h>\n",
        })
        self.assertEqual((status, output.strip()), (0, "layers: ok"))

    def test_includes_that_break_a_rule_fail(self):
        cases = {
            "the stack outside the bridge": ("Sources/HVNetworker/Requester.cpp", "#include <mossbank/IOBuf.h>\n",
                                             "HVNetworker may not include mossbank/IOBuf.h (Torvane)"),
            "a higher library": ("Sources/HVBase/Assert.cpp", "#include <HVNetworker/Networker.h>\n",
                                 "HVBase may not include HVNetworker/Networker.h (HVNetworker)"),
            "a library not written yet": ("Sources/HVBase/Assert.cpp", "#include <HVFuture/Thing.h>\n",
                                          "HVBase may not include HVFuture/Thing.h (HVFuture)"),
            "a private header": ("Sources/HVNetworker/Requester.cpp", '#include "../HVBridge/Internal.h"\n',
                                 "private header of another library: ../HVBridge/Internal.h"),
        }
        for name, (path, text, message) in cases.items():
            with self.subTest(name):
                status, output = self.tree({path: text})
                self.assertEqual(status, 1)
                self.assertIn(message, output)

    def test_a_folder_rule_applies_to_that_folder_only(self):
        status, output = self.tree({"Sources/HVNetworker/Stack/Callbacks.cpp": "#include <mossbank/IOBuf.h>\n"})
        self.assertEqual(status, 0, output)
        status, output = self.tree({"Sources/HVNetworker/StackHelpers.cpp": "#include <mossbank/IOBuf.h>\n"})
        self.assertEqual(status, 1)

    def test_a_nested_library_follows_its_own_rule(self):
        rules = RULES + "HVBaseTestSupport: Foundation HVBase Torvane   # a nested library\n"
        files = {
            "Sources/HVBase/TestSupport/CMakeLists.txt": "",
            "Sources/HVBase/TestSupport/include/HVBaseTestSupport/Capture.h": "",
            "Sources/HVBase/TestSupport/Capture.cpp": "#include <mossbank/IOBuf.h>\n#include <HVBase/Assert.h>\n",
        }
        status, output = self.tree(files, rules)
        self.assertEqual((status, output.strip()), (0, "layers: ok"))
        # Its parent may not include it; it may not include what its rule leaves out.
        status, output = self.tree({**files, "Sources/HVBase/Assert.cpp": "#include <HVBaseTestSupport/Capture.h>\n"}, rules)
        self.assertEqual(status, 1)
        self.assertIn("HVBase may not include HVBaseTestSupport/Capture.h (HVBaseTestSupport)", output)
        status, output = self.tree({**files, "Sources/HVBase/TestSupport/More.cpp": "#include <HVNetworker/Networker.h>\n"}, rules)
        self.assertEqual(status, 1)
        self.assertIn("HVBaseTestSupport may not include HVNetworker/Networker.h (HVNetworker)", output)

    def test_rules_out_of_order_or_naming_no_library_fail(self):
        cases = {
            "declared after its includer": ("HVBase: Foundation HVNetworker\n", "HVNetworker is declared after the libraries that include it"),
            "no rule at all": ("HVBase: Foundation HVNetwroker\n", "HVNetwroker has no rule"),
            "declared twice": ("HVBase: Foundation\nHVBase: Foundation\n", "a second rule"),
            "a folder rule before its library": ("HVLater/Stack/: Torvane\nHVLater: Foundation\n", "HVLater has no rule above it"),
        }
        for name, (extra, message) in cases.items():
            with self.subTest(name):
                rules = "[roots]\nTorvane: mossbank/\n[rules]\nFoundation:\nTorvane:\n" + extra + "HVNetworker: Foundation\n"
                status, output = self.tree({}, rules)
                self.assertEqual(status, 1)
                self.assertIn(message, output)
        # Named headers may come from a library declared later.
        rules = "[rules]\nDispatch: Foundation(ObjC/Ref.h)\nFoundation: Dispatch\n"
        self.assertEqual(self.tree({}, rules)[0], 0)


if __name__ == "__main__":
    unittest.main()
