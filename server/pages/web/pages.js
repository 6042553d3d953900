// The browser pages of Kestrova. Every text is put in as text, never as markup; every
// request goes to this host only.
"use strict";

(function () {
  const LINK_ISSUE = "The link you used has an issue, and may not have worked.";
  const LINK_EXPIRED = "The Link You Followed Has Expired";
  const PROBLEM = "Houston, we have a problem";
  const OWN_PICTURES = ["logo.svg", "family.svg", "spinner.svg", "google.svg", "apple.svg", "pairing.svg"];

  let texts = {};
  let markdown = {};

  // A text of the table: the browser's language, then English, then its page and key joined by "::".
  function t(address) {
    const text = texts[address];
    return typeof text === "string" ? text : address;
  }

  function el(tag, attributes, children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (name === "text") node.textContent = value;
      else if (name === "tid") node.id = value;
      else node.setAttribute(name, value);
    }
    for (const child of children || []) if (child) node.appendChild(child);
    return node;
  }

  function picture(name, attributes) {
    if (!OWN_PICTURES.includes(name)) return null;
    return el("img", Object.assign({ src: "/__/pages/" + name, alt: "" }, attributes || {}));
  }

  function spinner() {
    return picture("spinner.svg", { class: "spinner", tid: "tid_spinner", alt: "…" });
  }

  // A JSON request to this host only, with no referrer and nothing from a cache. It
  // carries this host's own cookie: the secret that binds a sign-in hand-off to this
  // browser.
  function postJson(address, body) {
    return fetch(address, {
      method: "POST",
      headers: { "Content-Type": "application/json; charset=UTF-8" },
      body: JSON.stringify(body),
      cache: "no-store",
      credentials: "same-origin",
      referrerPolicy: "no-referrer",
    });
  }

  async function post(step, body) {
    const response = await postJson("/__/pages/api/" + step, body);
    return response.json();
  }

  function show(root) {
    const page = document.getElementById("page");
    page.replaceChildren(...root);
    document.body.dataset.ready = "true";
  }

  function logoBlock(title, tid) {
    return el("div", { class: "top" }, [
      picture("logo.svg", { class: "logo", alt: "Kestrova" }),
      title === null ? null : el("h1", { text: title, tid: tid || "tid_title" }),
    ]);
  }

  // The part after "#": its route and its query.
  function hashRoute() {
    const hash = window.location.hash.replace(/^#/, "");
    const cut = hash.indexOf("?");
    const path = cut < 0 ? hash : hash.slice(0, cut);
    const query = new URLSearchParams(cut < 0 ? "" : hash.slice(cut + 1));
    return { path: path || "/", query };
  }

  // ---- Sign-in hand-off (Google, Apple) ----
  async function providerPage(provider, query) {
    const apple = provider === "apple";
    // The hand-off this page was opened for is bound to this browser, so only a link
    // opened here later can be handed into it.
    const uuid = query.get("uuid");
    if (uuid) {
      try {
        await post("handoff_start", { uuid });
      } catch (failure) {
        // The page still shows; a link can then not be handed in from this browser.
      }
    }
    const state = { busy: false, error: "" };
    const line = el("p", { class: "line", text: apple ? t("app_constants::continue_with_apple_login") : t("app_constants::continue_with_google_login"), tid: "tid_provider_line" });
    const error = el("p", { class: "error", tid: apple ? "tid_apple_login_error" : "tid_google_login_error" });
    const label = el("span", { text: apple ? t("page_login::proceed_with_apple") : t("page_login::btn_google_login_new") });
    const button = el("button", { type: "button", class: "provider", tid: apple ? "page_login::proceed_with_apple" : "tid_google_login_btn" }, [
      picture(apple ? "apple.svg" : "google.svg"),
      label,
    ]);
    button.setAttribute("aria-label", label.textContent);
    button.addEventListener("click", async () => {
      if (state.busy) return;
      state.busy = true;
      error.textContent = "";
      button.disabled = true;
      button.replaceChildren(spinner());
      let answer;
      try {
        answer = await post("provider", { provider });
      } catch (failure) {
        answer = { ok: false, error: String(failure) };
      }
      state.busy = false;
      button.disabled = false;
      button.replaceChildren(picture(apple ? "apple.svg" : "google.svg"), label);
      if (answer && answer.ok) {
        line.textContent = t("app_constants::welcome_description_desktop_login");
        button.remove();
      } else {
        error.textContent = (answer && answer.error) || "";
      }
    });
    show([
      logoBlock(t("page_login::welcome_title")),
      el("div", { class: "bottom" }, [line, button, error]),
    ]);
  }

  // ---- E-mail confirmation ----
  async function confirmEmailPage(query) {
    show([el("div", { class: "top" }, [spinner()])]);
    const uuid = query.get("uuid");
    const link = window.location.href;
    const search = new URLSearchParams(window.location.search);
    let error = null;
    if (!uuid || search.get("mode") !== "signIn" || !search.get("oobCode")) {
      error = LINK_ISSUE;
    } else {
      try {
        const answer = await post("confirm_email", { uuid, link, innerVerify: query.has("inner_verify") });
        if (!answer || !answer.ok) error = (answer && answer.error) || LINK_ISSUE;
      } catch (failure) {
        error = String(failure);
      }
    }
    show([
      el("div", { class: "top" }, [
        picture("logo.svg", { class: "logo", alt: "Kestrova" }),
        el("h1", { text: error ? PROBLEM : t("page_confirm_email::page_title"), tid: "tid_title" }),
        el("p", { class: "description", text: error || t("page_confirm_email::page_description"), tid: "tid_description" }),
      ]),
    ]);
  }

  // ---- An invited member's login ----
  async function confirmLoginPage(query) {
    show([el("div", { class: "top" }, [spinner()])]);
    const user = query.get("user");
    const token = query.get("token");
    let error = null;
    if (!user || !token) {
      error = LINK_ISSUE;
    } else {
      try {
        const answer = await post("confirm_login", { user, token });
        if (!answer || !answer.ok) error = (answer && answer.error) || LINK_ISSUE;
      } catch (failure) {
        error = String(failure);
      }
    }
    show([
      el("div", { class: "top" }, [
        picture("logo.svg", { class: "logo", alt: "Kestrova" }),
        el("h1", { text: error ? PROBLEM : t("page_confirm_email::page_title"), tid: "tid_title" }),
        el("p", { class: "description", text: error || t("page_confirm_email::page_description"), tid: "tid_description" }),
      ]),
    ]);
  }

  // ---- One-off action ----
  function actionText(action) {
    switch (action) {
      case "snooze1": return t("page_one_off_actions::message_snooze_for_1h");
      case "snooze2": return t("page_one_off_actions::message_snooze_for_5h");
      case "dnd1": return t("page_one_off_actions::message_dnd_1h");
      case "dnd2": return t("page_one_off_actions::message_dnd_5h");
      default: return t("page_one_off_actions::message_action_unknown");
    }
  }
  async function oneOffPage(query) {
    const message = el("p", { class: "description", text: "...", tid: "tid_one_off_message" });
    const names = ["e", "did", "ts", "act", "h"];
    if (names.some((name) => !query.has(name))) {
      message.textContent = "Error: some input parameters are invalid";
      show([logoBlock(null), el("div", { class: "bottom" }, [message])]);
      return;
    }
    show([logoBlock(null), el("div", { class: "bottom" }, [spinner()])]);
    const body = {
      action: query.get("act"),
      hash: query.get("h"),
      content: { email: query.get("e"), deviceId: query.get("did"), timeStamp: query.get("ts") },
    };
    try {
      const response = await postJson("/functions/groupA-email_action", body);
      const answer = JSON.parse(await response.text());
      if (answer === null || typeof answer !== "object" || Array.isArray(answer)) throw new Error("The answer is not an object");
      if (answer.success === true) message.textContent = actionText(body.action);
      else message.textContent = typeof answer.error === "string" ? answer.error : "Error: " + JSON.stringify(answer.error);
    } catch (failure) {
      message.textContent = "Error: " + (failure && failure.message ? failure.message : String(failure));
    }
    show([logoBlock(null), el("div", { class: "bottom" }, [message])]);
  }

  // ---- QR pairing help ----
  function qrEducationPage() {
    const box = el("div", { class: "markdown", tid: "tid_qr_markdown" });
    const blocks = markdown["qrcode_education::gif_link"];
    if (Array.isArray(blocks)) {
      for (const block of blocks) {
        const tag = block.h ? "h" + Math.min(6, Math.max(2, block.h + 1)) : block.li ? "li" : "p";
        const node = el(tag);
        for (const run of block.runs || []) {
          if (run.img !== undefined) {
            const own = picture(run.img, { alt: run.t || "" });
            if (own) node.appendChild(own);
            continue;
          }
          let part = document.createTextNode(run.t || "");
          if (run.href && /^https:\/\//.test(run.href)) {
            part = el("a", { href: run.href, rel: "noopener noreferrer", target: "_blank" }, [part]);
          }
          if (run.b) part = el("strong", {}, [part]);
          if (run.i) part = el("em", {}, [part]);
          node.appendChild(part);
        }
        box.appendChild(node);
      }
    } else {
      box.textContent = t("qrcode_education::gif_link");
    }
    const page = document.getElementById("page");
    page.classList.add("plain");
    show([
      el("div", { class: "top" }, [
        picture("logo.svg", { class: "logo", alt: "Kestrova" }),
        el("h1", { class: "qr-title", text: t("qrcode_education::page_title"), tid: "tid_title" }),
        box,
      ]),
    ]);
  }

  // ---- Choosing a password ----
  async function actionPage() {
    const search = new URLSearchParams(window.location.search);
    const code = search.get("oobCode");
    const page = document.getElementById("page");
    page.classList.add("plain");
    const error = el("p", { class: "error", tid: "tid_password_error", role: "alert" });
    const frame = (children) =>
      show([el("div", { class: "top" }, [picture("logo.svg", { class: "logo", alt: "Kestrova" }), el("h1", { text: t("page_auth_action::title"), tid: "tid_title" }), el("div", { class: "card" }, children)])]);
    if (search.get("mode") !== "resetPassword" || !code) {
      error.textContent = LINK_ISSUE;
      frame([error]);
      return;
    }
    frame([spinner()]);
    let check;
    try {
      check = await post("action_check", { oobCode: code });
    } catch (failure) {
      check = { ok: false, error: String(failure) };
    }
    if (!check || !check.ok) {
      error.textContent = (check && check.error) || LINK_ISSUE;
      frame([error]);
      return;
    }
    const minLength = Number(check.minLength) || 6;
    const maxLength = Number(check.maxLength) || 4096;
    const password = el("input", { type: "password", tid: "tid_new_password", autocomplete: "new-password", maxlength: String(maxLength) });
    const again = el("input", { type: "password", tid: "tid_confirm_password", autocomplete: "new-password", maxlength: String(maxLength) });
    const submit = el("button", { type: "button", class: "button", tid: "tid_set_password_btn", text: t("page_auth_action::save_button") });
    const form = [
      el("label", {}, [document.createTextNode(t("page_auth_action::new_password")), password]),
      el("label", {}, [document.createTextNode(t("page_auth_action::confirm_password")), again]),
      error,
      submit,
    ];
    const send = async () => {
      error.textContent = "";
      if (password.value.length < minLength) {
        error.textContent = t("page_auth_action::error_too_short").replace("{min}", String(minLength));
        return;
      }
      if (password.value.length > maxLength) {
        error.textContent = t("page_auth_action::error_too_long").replace("{max}", String(maxLength));
        return;
      }
      if (password.value !== again.value) {
        error.textContent = t("page_auth_action::error_mismatch");
        return;
      }
      submit.disabled = true;
      let answer;
      try {
        answer = await post("action_reset", { oobCode: code, password: password.value });
      } catch (failure) {
        answer = { ok: false, error: String(failure) };
      }
      submit.disabled = false;
      if (!answer || !answer.ok) {
        error.textContent = (answer && answer.error) || LINK_ISSUE;
        return;
      }
      const done = [el("p", { class: "done", text: t("page_auth_action::done"), tid: "tid_password_done" })];
      const next = ownPage(search.get("continueUrl"));
      if (next) done.push(el("a", { href: next, tid: "tid_continue_link", text: t("page_auth_action::continue") }));
      frame(done);
    };
    submit.addEventListener("click", send);
    for (const field of [password, again]) field.addEventListener("keydown", (event) => { if (event.key === "Enter") send(); });
    frame(form);
    password.focus();
  }

  // A continue address is followed only when it is a page of this host.
  function ownPage(address) {
    if (!address) return null;
    try {
      const url = new URL(address, window.location.origin);
      if (url.origin !== window.location.origin) return null;
      if (url.protocol !== "http:" && url.protocol !== "https:") return null;
      return url.href;
    } catch (failure) {
      return null;
    }
  }

  function notFoundPage() {
    show([
      logoBlock(PROBLEM),
      el("div", { class: "bottom" }, [el("p", { class: "description", text: LINK_ISSUE, tid: "tid_description" })]),
    ]);
  }

  function route() {
    const page = document.getElementById("page");
    page.classList.remove("plain");
    document.body.dataset.ready = "false";
    if (window.location.pathname === "/__/auth/action") return actionPage();
    const { path, query } = hashRoute();
    switch (path) {
      case "/desktop_google_login": return providerPage("google", query);
      case "/desktop_apple_login": return providerPage("apple", query);
      case "/confirm_email_route": return confirmEmailPage(query);
      case "/confirm_login": return confirmLoginPage(query);
      case "/one-off-action": return oneOffPage(query);
      case "/qr_code_education": return qrEducationPage();
      default: return notFoundPage();
    }
  }

  async function start() {
    const language = (navigator.language || "en").replace(/[^A-Za-z-]/g, "").slice(0, 10);
    document.documentElement.lang = language;
    show([el("div", { class: "top" }, [spinner()])]);
    try {
      const response = await fetch("/__/pages/texts?lang=" + encodeURIComponent(language), { cache: "no-store", credentials: "omit" });
      const table = await response.json();
      texts = table.texts || {};
      markdown = table.markdown || {};
    } catch (failure) {
      texts = {};
    }
    window.addEventListener("hashchange", route);
    route();
  }

  document.addEventListener("DOMContentLoaded", start);
})();
