"""The support chat's page commands in headless Chromium: each tricky value, set as the
nickname, the e-mail and a session string, reaches a stand-in chat object unchanged.

Usage: crisp_commands_test.py --script-program <crisp_commands_script>
Exits 77 (skipped) when no Chromium is installed."""

import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

STAND_IN = """
window.$crisp = {pushed: [], push: function (command) { this.pushed.push(command); }, is: function () { return false; }};
true
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script-program", required=True)
    options = parser.parse_args()
    chromium = cdp.find_chromium()
    if not chromium:
        print("SKIPPED: no Chromium is installed (scripts/setup.sh installs the package chromium).")
        sys.exit(77)
    cases = json.loads(subprocess.run([options.script_program], check=True, capture_output=True, text=True,
                                      env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout)
    browser = cdp.Browser(chromium)
    failures = 0
    try:
        for case in cases:
            browser.new_page()
            browser.evaluate(STAND_IN)
            browser.evaluate(case["script"] + "\ntrue")
            pushed = json.loads(browser.evaluate("JSON.stringify(window.$crisp.pushed)"))
            expected = [
                ["set", "user:nickname", [case["value"]]],
                ["set", "user:email", [case["value"]]],
                ["set", "session:data", [["key", case["value"]]]],
            ]
            if pushed != expected:
                failures += 1
                print("FAILED for %r: pushed %r" % (case["value"], pushed))
    finally:
        browser.close()
    print("%d cases, %d failed" % (len(cases), failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
