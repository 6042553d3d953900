"""The browser pages of the back end's HTTP host, in headless Chromium: one browser and
one test back end for the whole program, a fresh tab per case.

Usage: pages_test.py --backend <pages_backend> --texts <texts_en.json> [--screenshots <dir>]
Exits 77 (skipped) when no Chromium is installed."""

import argparse
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

OPTIONS = None
BROWSER = None
BACKEND = None
ENGLISH = {}

LINK_ISSUE = "The link you used has an issue, and may not have worked."
LINK_EXPIRED = "The Link You Followed Has Expired"
PROBLEM = "Houston, we have a problem"


class TestBackend:
    def __init__(self, program):
        self.process = subprocess.Popen(
            [program, "-platform", "offscreen"],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
            env=dict(os.environ, QT_QPA_PLATFORM="offscreen", DBUS_SESSION_BUS_ADDRESS="disabled:"),
        )
        first = json.loads(self.process.stdout.readline())
        self.base = "http://127.0.0.1:%d" % first["port"]

    def ask(self, op, **fields):
        fields["op"] = op
        self.process.stdin.write(json.dumps(fields) + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def close(self):
        try:
            self.process.stdin.write('{"op": "quit"}\n')
            self.process.stdin.flush()
            self.process.wait(timeout=20)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()


def setUpModule():
    global BROWSER, BACKEND
    BACKEND = TestBackend(OPTIONS.backend)
    BROWSER = cdp.Browser(OPTIONS.chromium)


def tearDownModule():
    if BROWSER:
        BROWSER.close()
    if BACKEND:
        BACKEND.close()


class PageCase(unittest.TestCase):
    def open(self, url, width=1280, height=800):
        BROWSER.new_page(width, height)
        BROWSER.load(url)
        BROWSER.wait_for("document.body.dataset.ready === 'true' && !document.querySelector('#tid_spinner')")

    def shot(self, name):
        if OPTIONS.screenshots:
            os.makedirs(OPTIONS.screenshots, exist_ok=True)
            BROWSER.screenshot(os.path.join(OPTIONS.screenshots, name + ".png"))


class ProviderPages(PageCase):
    def test_the_provider_line_is_shown_nothing_is_written_and_the_page_stays_usable(self):
        for provider, button, error, line, unreachable in (
            ("google", "#tid_google_login_btn", "#tid_google_login_error",
             "app_constants::continue_with_google_login", "Google sign-in cannot be reached from this computer"),
            ("apple", '[id="page_login::proceed_with_apple"]', "#tid_apple_login_error",
             "app_constants::continue_with_apple_login", "Sign in with Apple cannot be reached from this computer"),
        ):
            with self.subTest(provider=provider):
                uuid = "hand-off-" + provider
                self.open(BACKEND.base + "/#/desktop_%s_login?uuid=%s" % (provider, uuid))
                self.assertEqual(BROWSER.text("#tid_title"), ENGLISH["page_login::welcome_title"])
                self.assertEqual(BROWSER.text("#tid_provider_line"), ENGLISH[line])
                self.shot("desktop_%s_login" % provider)
                BROWSER.click(button)
                BROWSER.wait_for("document.querySelector(%s).textContent !== ''" % json.dumps(error))
                self.assertEqual(BROWSER.text(error), unreachable)
                self.assertIsNone(BACKEND.ask("read", path="authentication/" + uuid)["data"])
                # Still usable: the button is back and answers again.
                self.assertTrue(BROWSER.exists(button + ":not([disabled])"))
                BROWSER.click(button)
                BROWSER.wait_for("document.querySelector(%s).textContent !== ''" % json.dumps(error))
                self.assertEqual(BROWSER.text(error), unreachable)

    def test_the_pages_fit_a_phone(self):
        self.open(BACKEND.base + "/#/desktop_google_login?uuid=u", 390, 844)
        self.assertTrue(BROWSER.evaluate("document.documentElement.scrollWidth <= 390"))
        self.shot("desktop_google_login_phone")


class ConfirmEmailPage(PageCase):
    def test_a_link_is_handed_to_the_waiting_device_and_an_expired_one_says_so(self):
        # This browser opened the computer's sign-in page of the hand-off first.
        self.open(BACKEND.base + "/#/desktop_google_login?uuid=wait-1")
        link = BACKEND.ask("signInLink", email="ann@family.test", uuid="wait-1", innerVerify=False)["link"]
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_title"), ENGLISH["page_confirm_email::page_title"])
        self.assertEqual(BROWSER.text("#tid_description"), ENGLISH["page_confirm_email::page_description"])
        self.shot("confirm_email_route")
        stored = BACKEND.ask("read", path="authentication/wait-1")["data"]
        self.assertEqual(stored["href"], link)

        # Used up: the same link again hands nothing more.
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_description"), LINK_EXPIRED)

        self.open(BACKEND.base + "/#/desktop_google_login?uuid=wait-2")
        old = BACKEND.ask("signInLink", email="ann@family.test", uuid="wait-2", innerVerify=False)["link"]
        BACKEND.ask("advance", seconds=7 * 3600)
        self.open(old)
        self.assertEqual(BROWSER.text("#tid_title"), PROBLEM)
        self.assertEqual(BROWSER.text("#tid_description"), LINK_EXPIRED)
        self.assertIsNone(BACKEND.ask("read", path="authentication/wait-2")["data"])

    def test_a_link_never_reaches_a_hand_off_this_browser_did_not_open(self):
        BACKEND.ask("write", path="authentication/PAIR2", data={"deviceName": "Study"})
        link = BACKEND.ask("signInLink", email="eve@elsewhere.test", uuid="PAIR2", innerVerify=False)["link"]
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_description"), LINK_EXPIRED)
        self.assertEqual(BACKEND.ask("read", path="authentication/PAIR2")["data"], {"deviceName": "Study"})

    def test_a_link_without_code_or_key_is_an_issue(self):
        link = BACKEND.ask("signInLink", email="ann@family.test", uuid="x", innerVerify=False)["link"]
        without_uuid = link.split("#")[0] + "#/confirm_email_route"
        for url in (BACKEND.base + "/#/confirm_email_route?uuid=abc", without_uuid):
            with self.subTest(url=url):
                self.open(url)
                self.assertEqual(BROWSER.text("#tid_title"), PROBLEM)
                self.assertEqual(BROWSER.text("#tid_description"), LINK_ISSUE)

    def test_the_inner_way_signs_in_once_and_deletes_the_document(self):
        BACKEND.ask("write", path="authentication/inner-1", data={"email": "bob@family.test"})
        link = BACKEND.ask("signInLink", email="bob@family.test", uuid="inner-1", innerVerify=True)["link"]
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_title"), ENGLISH["page_confirm_email::page_title"])
        self.assertIsNone(BACKEND.ask("read", path="authentication/inner-1")["data"])
        # The same link again: its document is gone.
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_title"), PROBLEM)
        self.assertEqual(BROWSER.text("#tid_description"), LINK_EXPIRED)

    def test_a_failed_sign_in_shows_the_problem(self):
        # The document names another address than the link was made for.
        BACKEND.ask("write", path="authentication/inner-2", data={"email": "eve@family.test"})
        link = BACKEND.ask("signInLink", email="bob@family.test", uuid="inner-2", innerVerify=True)["link"]
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_title"), PROBLEM)
        self.assertEqual(BROWSER.text("#tid_description"), "The e-mail address does not match the sign-in link.")
        self.assertIsNotNone(BACKEND.ask("read", path="authentication/inner-2")["data"])

    def test_a_document_without_email_on_the_inner_way_has_expired(self):
        BACKEND.ask("write", path="authentication/inner-3", data={"deviceName": "Study"})
        link = BACKEND.ask("signInLink", email="bob@family.test", uuid="inner-3", innerVerify=True)["link"]
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_description"), LINK_EXPIRED)


class InvitationPage(PageCase):
    def invite(self, password="Kid-pass-1"):
        BACKEND.ask("write", path="users/kid", data={"accountsMap": {"fam": True}, "name": "Kim"})
        return BACKEND.ask("invitation", userId="kid", accountId="fam", email="kim@family.test", password=password)["link"]

    def test_the_link_makes_the_login_once(self):
        link = self.invite()
        self.assertFalse(BACKEND.ask("signIn", email="kim@family.test", password="Kid-pass-1")["ok"])
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_title"), ENGLISH["page_confirm_email::page_title"])
        self.assertTrue(BACKEND.ask("signIn", email="kim@family.test", password="Kid-pass-1")["ok"])
        self.shot("confirm_login")
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_title"), PROBLEM)
        self.assertEqual(BROWSER.text("#tid_description"), LINK_ISSUE)

    def test_an_expired_link_says_so(self):
        link = self.invite("Kid-pass-2")
        BACKEND.ask("advance", seconds=4 * 24 * 3600)
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_description"), LINK_EXPIRED)
        self.assertFalse(BACKEND.ask("signIn", email="kim@family.test", password="Kid-pass-2")["ok"])


class OneOffActionPage(PageCase):
    def message(self, query):
        self.open(BACKEND.base + "/#/one-off-action?" + query)
        return BROWSER.text("#tid_one_off_message")

    def test_outcomes(self):
        BACKEND.ask("write", path="devices/mac-1", data={"name": "Mac"})
        valid = BACKEND.ask("emailAction", action="snooze2")["query"]
        self.assertEqual(self.message(valid), ENGLISH["page_one_off_actions::message_snooze_for_5h"])
        self.shot("one_off_action")
        missing_hash = "&".join(p for p in valid.split("&") if not p.startswith("h="))
        self.assertEqual(self.message(missing_hash), "Error: some input parameters are invalid")
        # A forged hash is the back end's refusal, shown as it came.
        forged = "&".join(p if not p.startswith("h=") else "h=00" for p in valid.split("&"))
        refusal = self.message(forged)
        self.assertNotEqual(refusal, ENGLISH["page_one_off_actions::message_snooze_for_5h"])
        self.assertTrue(refusal)

        # From here on the back end refuses every action (this test's last steps).
        attack = "<script>document.title='owned'</script><img src=x onerror=alert(1)>"
        BACKEND.ask("refuseEmailActions", error=attack)
        self.assertEqual(self.message(valid), attack)
        self.assertEqual(BROWSER.count("script"), 1)
        self.assertEqual(BROWSER.count("#page img[src='x']"), 0)
        self.assertNotEqual(BROWSER.evaluate("document.title"), "owned")
        BACKEND.ask("refuseEmailActions", raw="not json")
        self.assertTrue(self.message(valid).startswith("Error: "))


class QrCodeEducationPage(PageCase):
    def test_the_help_shows_its_own_picture_and_reads_on_a_phone(self):
        for width, height in ((1280, 800), (390, 844)):
            with self.subTest(width=width):
                self.open(BACKEND.base + "/#/qr_code_education?code=ABCDE", width, height)
                self.assertEqual(BROWSER.text("#tid_title"), ENGLISH["qrcode_education::page_title"])
                self.assertEqual(
                    BROWSER.evaluate("[...document.querySelectorAll('#tid_qr_markdown img')].map(i => i.getAttribute('src'))"),
                    ["/__/pages/pairing.svg"],
                )
                self.assertTrue(BROWSER.exists("#tid_qr_markdown strong"))
                self.assertTrue(BROWSER.evaluate("document.documentElement.scrollWidth <= %d" % width))
                self.shot("qr_code_education_%d" % width)


class PasswordPage(PageCase):
    def reset_link(self, email, continue_url=""):
        return BACKEND.ask("resetLink", email=email, continueUrl=continue_url)["link"]

    def choose(self, first, second):
        BROWSER.evaluate("document.querySelector('#tid_new_password').value = ''")
        BROWSER.evaluate("document.querySelector('#tid_confirm_password').value = ''")
        BROWSER.type("#tid_new_password", first)
        BROWSER.type("#tid_confirm_password", second)
        BROWSER.click("#tid_set_password_btn")

    def test_a_code_sets_the_password_once(self):
        link = self.reset_link("carol@family.test", BACKEND.base + "/#/qr_code_education")
        self.assertTrue(link.startswith(BACKEND.base + "/__/auth/action?"), link)
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_title"), ENGLISH["page_auth_action::title"])
        self.shot("auth_action")
        self.choose("short", "short")
        self.assertEqual(BROWSER.text("#tid_password_error"),
                         ENGLISH["page_auth_action::error_too_short"].replace("{min}", "6"))
        self.choose("Chosen-pass-1", "Chosen-pass-2")
        self.assertEqual(BROWSER.text("#tid_password_error"), ENGLISH["page_auth_action::error_mismatch"])
        self.assertFalse(BACKEND.ask("signIn", email="carol@family.test", password="Chosen-pass-1")["ok"])
        self.choose("Chosen-pass-1", "Chosen-pass-1")
        BROWSER.wait_for("document.querySelector('#tid_password_done')")
        self.assertEqual(BROWSER.text("#tid_password_done"), ENGLISH["page_auth_action::done"])
        self.assertEqual(BROWSER.evaluate("document.querySelector('#tid_continue_link').href"),
                         BACKEND.base + "/#/qr_code_education")
        self.assertTrue(BACKEND.ask("signIn", email="carol@family.test", password="Chosen-pass-1")["ok"])
        # Used twice: the second visit says so and changes nothing.
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_password_error"),
                         "The action code is invalid. It may have been used already.")
        self.assertFalse(BROWSER.exists("#tid_new_password"))

    def test_a_forged_continue_address_is_neither_followed_nor_linked(self):
        link = self.reset_link("dan@family.test", "https://evil.example/steal")
        self.open(link)
        self.choose("Chosen-pass-1", "Chosen-pass-1")
        BROWSER.wait_for("document.querySelector('#tid_password_done')")
        self.assertFalse(BROWSER.exists("#tid_continue_link"))
        self.assertEqual(BROWSER.evaluate("location.origin"), BACKEND.base)
        self.assertEqual(BROWSER.count("a[href*='evil']"), 0)

    def test_an_expired_code_says_so(self):
        link = self.reset_link("erin@family.test")
        BACKEND.ask("advance", seconds=2 * 3600)
        self.open(link)
        self.assertEqual(BROWSER.text("#tid_password_error"), "The action code has expired.")


class UnknownRoute(PageCase):
    def test_an_unknown_route_says_the_link_has_an_issue(self):
        self.open(BACKEND.base + "/#/nowhere")
        self.assertEqual(BROWSER.text("#tid_title"), PROBLEM)


def main():
    global OPTIONS, ENGLISH
    parser = argparse.ArgumentParser()
    parser.add_argument("--backend", required=True)
    parser.add_argument("--texts", required=True)
    parser.add_argument("--screenshots")
    OPTIONS, rest = parser.parse_known_args()
    OPTIONS.chromium = cdp.find_chromium()
    if not OPTIONS.chromium:
        print("SKIPPED: no Chromium is installed (scripts/setup.sh installs the package chromium).")
        sys.exit(77)
    with open(OPTIONS.texts, encoding="utf-8") as file:
        ENGLISH = json.load(file)
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
