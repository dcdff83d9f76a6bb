"""The table of outcomes (tests/e2e/outcome_table.py) under Wine: each case
run with vantrel.exe and V_CDDB.dll, then the next lookup checked against
what it said. The database's paths are Windows paths on drive Z:."""
import json
import os
import pathlib
import shutil
import sys
import unittest

from windows_run import SOURCE, WindowsHostTest, windows_path

sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
from outcome_table import TableRunner, cases  # noqa: E402


class OutcomeTableTest(TableRunner, WindowsHostTest):
    def copy_database(self, layout):
        target = pathlib.Path(self.dir) / f"cddb-{layout}"
        shutil.copytree(os.path.join(SOURCE, "examples", f"cddb-{layout}"), target)
        return target

    def native(self, path):
        return windows_path(path)

    def write_keys(self, keys):
        self.write_profile([f"{k}={v}" for k, v in keys.items()])

    def run_json(self, args, status):
        out, _ = self.run_host("--json", *args, expect=status)
        return [json.loads(line) for line in out.splitlines()]

    def test_each_case_says_what_the_next_lookup_shows(self):
        for case in cases():
            if not case.wine:
                continue
            with self.subTest(case.name):
                self.check_case(case)
                self.doCleanups()
                self.setUp()


if __name__ == "__main__":
    unittest.main()
