"""The table of outcomes (outcome_table.py) on Linux: each case run with
vantrel and V_CDDB.so, then the next lookup checked against what it said."""
import json
import unittest

from outcome_table import TableRunner, cases
from vantrel_run import VantrelCase


class OutcomeTable(TableRunner, VantrelCase):
    def copy_database(self, layout):
        return self.copy_example(layout)

    def native(self, path):
        return str(path)

    def write_keys(self, keys):
        self.write_profile("[CDDB]\n" + "".join(f"{k}={v}\n" for k, v in keys.items()))

    def run_json(self, args, status):
        done = self.run_vantrel("--json", *args, status=status)
        return [json.loads(line) for line in done.stdout.splitlines()]

    def test_each_case_says_what_the_next_lookup_shows(self):
        for case in cases():
            with self.subTest(case.name):
                self.check_case(case)
                self.tearDown()
                self.setUp()


if __name__ == "__main__":
    unittest.main()
