"""Runs pytest on one test file for CTest; exits 77 (CTest's skip code for these tests) when
cases were skipped and none failed, so that a skip is not counted as a pass."""

import sys

import pytest


class SkipCounter:
    skipped = 0

    def pytest_runtest_logreport(self, report):
        if report.skipped:
            self.skipped += 1


def main(argv):
    counter = SkipCounter()
    code = pytest.main(["-q", "-p", "no:cacheprovider", "-rs", *argv[1:]], plugins=[counter])
    if code == 0 and counter.skipped:
        return 77
    return int(code)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
