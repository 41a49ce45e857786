// A small client of the Chrome DevTools protocol over a pipe, for the web
// page's tests and benchmark: it starts headless Chromium with
// --remote-debugging-pipe (the browser reads commands on its fd 3 and writes
// replies and events on fd 4, each message a JSON text ended by a NUL) and
// drives one page: load, key presses, clicks, script, the accessibility
// tree, screenshots, reload and Back.
"use strict";

const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

class Browser {
  static launch(options = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), "tarsel-chromium-"));
    const exe = process.env.TARSEL_CHROMIUM || "/usr/bin/chromium";
    const args = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
      "--remote-debugging-pipe", "--user-data-dir=" + profile, "--hide-scrollbars",
      "--allow-file-access-from-files", ...(options.args || [])];
    const child = spawn(exe, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    child.stderr.on("data", () => {});
    return new Browser(child, profile);
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = Buffer.alloc(0);
    child.stdio[4].on("data", (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      for (let end; (end = buffer.indexOf(0)) >= 0;) {
        const message = JSON.parse(buffer.subarray(0, end).toString("utf8"));
        buffer = buffer.subarray(end + 1);
        this.dispatch(message);
      }
    });
    this.exited = new Promise((resolve) => child.on("exit", resolve));
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const p = this.pending.get(message.id);
      if (!p) return;
      this.pending.delete(message.id);
      if (message.error) p.reject(new Error(p.method + ": " + message.error.message));
      else p.resolve(message.result);
      return;
    }
    for (const l of this.listeners.slice()) l(message);
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    this.child.stdio[3].write(JSON.stringify(message) + "\0");
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject, method }));
  }

  // Resolves with the first event `method` of `sessionId` that `test` accepts.
  waitFor(method, sessionId, test = () => true, timeoutMs = 30000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { done(); reject(new Error("timed out waiting for " + method)); }, timeoutMs);
      const l = (m) => {
        if (m.method === method && m.sessionId === sessionId && test(m.params)) { done(); resolve(m.params); }
      };
      const done = () => { clearTimeout(timer); this.listeners = this.listeners.filter((x) => x !== l); };
      this.listeners.push(l);
    });
  }

  async newPage({ width = 1280, height = 900, mobile = false, scale = 1 } = {}) {
    const { targetId } = await this.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await this.send("Target.attachToTarget", { targetId, flatten: true });
    const page = new Page(this, sessionId);
    page.console = [];
    this.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === "Runtime.consoleAPICalled")
        page.console.push(m.params.type + ": " + m.params.args.map((a) => a.value ?? a.description).join(" "));
      if (m.method === "Runtime.exceptionThrown")
        page.console.push("exception: " + (m.params.exceptionDetails.exception?.description || m.params.exceptionDetails.text));
      if (m.method === "Log.entryAdded" && m.params.entry.level === "error")
        page.console.push("log: " + m.params.entry.text + " " + (m.params.entry.url || ""));
    });
    await page.send("Page.enable");
    await page.send("Runtime.enable");
    await page.send("Log.enable");
    await page.send("Accessibility.enable");
    await page.resize(width, height, mobile, scale);
    return page;
  }

  async close() {
    try { await Promise.race([this.send("Browser.close"), new Promise((r) => setTimeout(r, 2000))]); } catch (e) { /* gone */ }
    this.child.kill();
    await this.exited;
    // The browser's helper processes may still be writing as it ends.
    for (let attempt = 0; attempt < 20; ++attempt) {
      try { fs.rmSync(this.profile, { recursive: true, force: true }); return; } catch (e) { await new Promise((r) => setTimeout(r, 100)); }
    }
  }
}

class Page {
  constructor(browser, sessionId) { this.browser = browser; this.sessionId = sessionId; }

  send(method, params) { return this.browser.send(method, params, this.sessionId); }

  resize(width, height, mobile = false, scale = 1) {
    return this.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: scale, mobile });
  }

  async goto(url) {
    // A change of the fragment alone loads nothing: leave the page first.
    const here = await this.eval("location.href");
    if (here.split("#")[0] === url.split("#")[0] && here !== "about:blank") await this.goto("about:blank");
    const loaded = this.browser.waitFor("Page.loadEventFired", this.sessionId);
    await this.send("Page.navigate", { url });
    await loaded;
  }

  async reload() {
    const loaded = this.browser.waitFor("Page.loadEventFired", this.sessionId);
    await this.send("Page.reload", {});
    await loaded;
  }

  async back() {
    const { currentIndex, entries } = await this.send("Page.getNavigationHistory");
    if (currentIndex === 0) throw new Error("no page to go back to");
    const loaded = this.browser.waitFor("Page.loadEventFired", this.sessionId);
    await this.send("Page.navigateToHistoryEntry", { entryId: entries[currentIndex - 1].id });
    await loaded;
  }

  // The value of the expression `js` (awaited when it is a promise).
  async eval(js) {
    const r = await this.send("Runtime.evaluate", { expression: js, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error("in page: " + (r.exceptionDetails.exception?.description || r.exceptionDetails.text) + "\n" + js);
    return r.result.value;
  }

  // Waits until the expression is true.
  async until(js, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      if (await this.eval(js)) return;
      await new Promise((r) => setTimeout(r, 20));
    }
    throw new Error("timed out waiting for " + js);
  }

  // Presses one key as a user does: "a", "2", "Enter", "ArrowDown",
  // "Escape", "Home", with modifiers { ctrl, shift }.
  async key(name, { ctrl = false, shift = false } = {}) {
    const special = {
      Enter: { code: "Enter", keyCode: 13, text: "\r" }, Escape: { code: "Escape", keyCode: 27 },
      ArrowDown: { code: "ArrowDown", keyCode: 40 }, ArrowUp: { code: "ArrowUp", keyCode: 38 },
      Home: { code: "Home", keyCode: 36 }, End: { code: "End", keyCode: 35 },
      PageDown: { code: "PageDown", keyCode: 34 }, PageUp: { code: "PageUp", keyCode: 33 },
      Tab: { code: "Tab", keyCode: 9 }, Backspace: { code: "Backspace", keyCode: 8 },
    };
    const modifiers = (ctrl ? 2 : 0) | (shift ? 8 : 0);
    let info = special[name];
    const punctuation = { ".": ["Period", 190], ",": ["Comma", 188], "?": ["Slash", 191], "+": ["Equal", 187],
      "-": ["Minus", 189], " ": ["Space", 32] };
    if (!info && punctuation[name]) info = { code: punctuation[name][0], keyCode: punctuation[name][1], text: name };
    if (!info) {
      const upper = name.toUpperCase();
      const code = /^[a-z]$/i.test(name) ? "Key" + upper : /^[0-9]$/.test(name) ? "Digit" + name : "";
      info = { code, keyCode: upper.charCodeAt(0), text: ctrl ? undefined : name };
    }
    const base = { key: name, code: info.code, windowsVirtualKeyCode: info.keyCode, modifiers };
    await this.send("Input.dispatchKeyEvent", { type: info.text ? "keyDown" : "rawKeyDown", ...base, text: info.text, unmodifiedText: info.text });
    await this.send("Input.dispatchKeyEvent", { type: "keyUp", ...base });
  }

  async type(text) { for (const c of text) await this.key(c); }

  // Clicks the middle of the element `selector` with the mouse (after
  // scrolling it into view); fails when it is hidden or covered.
  async click(selector) {
    await this.send("Page.bringToFront");
    // Two frames after scrolling, so that what came into view is drawn.
    const box = await this.eval(`(async () => { const e = document.querySelector(${JSON.stringify(selector)});
      if (!e) return null; e.scrollIntoView({ block: "center" });
      await Promise.race([new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))), new Promise((r) => setTimeout(r, 100))]);
      const r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, w: r.width, h: r.height }; })()`);
    if (!box) throw new Error("no element " + selector);
    if (!box.w || !box.h) throw new Error("element not shown: " + selector);
    const hit = await this.eval(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
      const h = document.elementFromPoint(${box.x}, ${box.y}); return !!h && (h === e || e.contains(h)); })()`);
    if (!hit) throw new Error("element covered: " + selector);
    for (const type of ["mousePressed", "mouseReleased"])
      await this.send("Input.dispatchMouseEvent", { type, x: box.x, y: box.y, button: "left", clickCount: 1 });
  }

  // Taps as a finger does on a touch screen.
  async tap(selector) {
    await this.send("Page.bringToFront");
    const box = await this.eval(`(async () => { const e = document.querySelector(${JSON.stringify(selector)});
      e.scrollIntoView({ block: "center" });
      await Promise.race([new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))), new Promise((r) => setTimeout(r, 100))]);
      const r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
    await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: box.x, y: box.y }] });
    await this.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }

  async axTree() { return (await this.send("Accessibility.getFullAXTree", {})).nodes; }

  async screenshot(file, fullPage = false) {
    const r = await this.send("Page.captureScreenshot", { format: "png", captureBeyondViewport: fullPage });
    fs.writeFileSync(file, Buffer.from(r.data, "base64"));
  }
}

module.exports = { Browser };
