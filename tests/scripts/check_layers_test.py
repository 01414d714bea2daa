#!/usr/bin/env python3
"""Runs scripts/check-layers.py on small source trees written for each case."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")


def run_on(files):
    """Writes `files` (path -> included paths) under a fresh src/ and runs the check."""
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        for path, includes in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as handle:
                handle.write("#pragma once\n#include <QString>\n")
                handle.writelines(f'#include "{target}"\n' for target in includes)
        done = subprocess.run([sys.executable, SCRIPT, src], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout.splitlines()


class CheckLayersTest(unittest.TestCase):
    def test_includes_downward_and_within_a_layer_pass(self):
        code, lines = run_on({
            "model/Schema.h": [],
            "concurrency/SerialQueue.h": [],
            "drivers/Driver.h": ["model/Schema.h", "concurrency/SerialQueue.h", "platform/Paths.h"],
            "platform/Paths.h": [],
            "session/Session.h": ["drivers/Driver.h", "session/Records.h"],
            "session/Records.h": [],
            "session/Session.cpp": ["session/Session.h", "store/Store.h"],
            "store/Store.h": ["platform/Paths.h"],
            "views/View.cpp": ["app/AppModel.h", "session/Session.h"],
            "app/AppModel.h": ["backup/Backup.h"],
            "backup/Backup.h": [],
            "views/window/MainWindow.cpp": ["views/View.h", "app/AppModel.h"],
            "views/View.h": [],
        })
        self.assertEqual(code, 0, lines)

    def test_upward_includes_are_named(self):
        cases = [
            ("model/Schema.h", "session/Session.h"),
            ("concurrency/SerialQueue.cpp", "drivers/Driver.h"),
            ("store/Store.cpp", "session/Session.h"),
            ("session/Session.cpp", "views/View.h"),
            ("drivers/Driver.h", "store/Store.h"),
            ("app/AppModel.cpp", "views/window/MainWindow.h"),
            ("transfer/Transfer.cpp", "app/AppModel.h"),
        ]
        for source, target in cases:
            with self.subTest(source=source, target=target):
                code, lines = run_on({source: [target], target: []})
                self.assertEqual(code, 1)
                self.assertIn(f"{source}: includes {target} from a higher layer", lines)

    def test_a_folder_outside_the_layers_is_named(self):
        code, lines = run_on({"gadgets/Gadget.h": ["model/Schema.h"], "model/Schema.h": []})
        self.assertEqual(code, 1)
        self.assertIn("gadgets/Gadget.h: its folder belongs to no layer", lines)

    def test_include_loops_are_named_with_every_member(self):
        code, lines = run_on({
            "session/A.h": ["session/B.h"],
            "session/B.h": ["session/C.h"],
            "session/C.h": ["session/A.h", "model/Schema.h"],
            "session/D.h": ["session/A.h"],
            "model/Schema.h": ["model/Schema.h"],
        })
        self.assertEqual(code, 1)
        self.assertIn("include loop: session/A.h <-> session/B.h <-> session/C.h", lines)
        self.assertIn("include loop: model/Schema.h", lines)
        self.assertFalse(any("session/D.h" in line for line in lines), lines)

    def test_a_loop_across_folders_of_one_layer_is_caught(self):
        code, lines = run_on({"backup/Backup.h": ["transfer/Transfer.h"], "transfer/Transfer.h": ["backup/Backup.h"]})
        self.assertEqual(code, 1)
        self.assertIn("include loop: backup/Backup.h <-> transfer/Transfer.h", lines)

    def test_system_and_missing_includes_are_ignored(self):
        code, lines = run_on({"model/Schema.h": ["QString", "views/Gone.h"]})
        self.assertEqual(code, 0, lines)


if __name__ == "__main__":
    unittest.main()
