// The page of a key published for the web: it shows the proposed question
// with its examples, takes the answer, a skip or a clear, and keeps the
// counts and the solutions still possible in view. The run itself is
// TarselRun (engine.js); the key is TARSEL_KEY (key-data.js).
"use strict";

(function () {

const key = window.TARSEL_KEY;
const run = new window.TarselRun(key);
const ex = key.examples;
const $ = (id) => document.getElementById(id);

// Examples by owner (top level) and by parent (branches), in display order.
const topLevel = new Map(), branchOf = new Map();
for (let i = 0; i < ex.recno.length; ++i) {
  const map = ex.parent[i] === 0 ? topLevel : branchOf;
  const k = ex.parent[i] === 0 ? ex.owner[i] : ex.parent[i];
  if (!map.has(k)) map.set(k, []);
  map.get(k).push(i);
}

const state = {
  rule: "fewest",
  shown: null,      // the question on display: its record number
  path: [],         // the branch examples opened, as example indexes
  best: null,       // the last proposal
  history: [],      // { q, answer } in order of first use
  lastOp: null,
};

function infoIndex(rn) { return run.infoOf.get(rn); }
function titleOf(rn) { const k = infoIndex(rn); return k === undefined ? "" : run.infoTitle[k]; }
function letter(i) { return i < 26 ? String.fromCharCode(65 + i) : String(i + 1); }

function note(q, answer) {
  const h = state.history.find((x) => x.q === q);
  if (h) h.answer = answer; else state.history.push({ q, answer });
}

// After every operation: the counts and the next best question.
function afterOperation() {
  state.best = run.best(state.rule);
  state.shown = state.best.question;
  state.path = [];
  render();
}

function startAgain() {
  run.start();
  state.history = [];
  state.lastOp = { op: "start" };
  afterOperation();
}

function answer(i) {
  const q = ex.owner[i];
  if (!run.markDB(q, ex.recno[i])) return;
  note(q, ex.text[i]);
  state.lastOp = { op: "answer", q, e: ex.recno[i] };
  afterOperation();
}

function pick(i) {
  if (ex.branch[i]) { state.path.push(i); render(); return; }
  answer(i);
}

function skip() {
  if (state.shown === null) return;
  run.doSkip(state.shown);
  note(state.shown, "skipped");
  state.lastOp = { op: "skip", q: state.shown };
  afterOperation();
}

function clearQuestion(q) {
  if (q === null) return;
  run.doClear(q);
  note(q, "cleared");
  state.lastOp = { op: "clear", q };
  afterOperation();
}

function show(q) { state.shown = q; state.path = []; render(); }

function back() { if (state.path.length) { state.path.pop(); render(); } }

function currentExamples() {
  if (state.shown === null) return [];
  if (state.path.length) return branchOf.get(ex.recno[state.path[state.path.length - 1]]) || [];
  return topLevel.get(state.shown) || [];
}

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

let solutionItems = null;

function render() {
  const c = run.counts();
  $("sol-count").textContent = "Sol = " + c.solutions;
  $("qst-count").textContent = "Qst = " + c.questions;
  const q = state.shown;
  $("question-title").textContent = q === null ? "" : titleOf(q);
  $("branch-path").textContent = state.path.map((i) => ex.text[i]).join(" \u203a ");

  const list = $("examples");
  list.replaceChildren();
  currentExamples().forEach((i, n) => {
    const b = el("button");
    b.type = "button";
    b.dataset.example = String(i);
    b.append(el("span", "letter", letter(n)), el("span", "text", ex.text[i]));
    if (ex.picture[i]) {
      const img = el("img");
      img.src = "pictures/" + ex.recno[i] + ".png";
      img.alt = "";
      b.append(img);
    } else {
      b.append(el("span"));
    }
    b.append(el("span", "branch", ex.branch[i] ? "branch \u203a" : ""));
    b.addEventListener("click", () => pick(i));
    const li = el("li");
    li.append(b);
    list.append(li);
  });

  let message = "";
  if (q === null) message = state.best && state.best.indistinct ? window.TARSEL_INDISTINCT : "No more questions";
  $("message").textContent = message;
  $("skip").disabled = q === null;
  $("clear").disabled = q === null;
  $("back").disabled = state.path.length === 0;

  // The solutions list is made once; an update shows or hides its items.
  if (!solutionItems) {
    solutionItems = [];
    const sols = $("solutions");
    for (let k = 0; k < run.infoRecno.length; ++k) {
      if (run.infoQuestion[k]) continue;
      const li = el("li", "", run.infoTitle[k]);
      li.dataset.recno = String(run.infoRecno[k]);
      solutionItems.push({ k, li, shown: true });
      sols.append(li);
    }
  }
  for (const item of solutionItems) {
    const possible = run.possible(item.k);
    if (possible !== item.shown) { item.li.hidden = !possible; item.shown = possible; }
  }

  const hist = $("history");
  hist.replaceChildren();
  for (const h of state.history) {
    const li = el("li");
    const showB = el("button", "", "Show");
    showB.type = "button";
    showB.addEventListener("click", () => show(h.q));
    const clearB = el("button", "", "Clear");
    clearB.type = "button";
    clearB.dataset.clear = String(h.q);
    clearB.addEventListener("click", () => clearQuestion(h.q));
    li.append(el("span", "", titleOf(h.q)), el("span", "answer", "\u2013 " + h.answer), showB, clearB);
    hist.append(li);
  }
}

$("rule").addEventListener("change", (e) => { state.rule = e.target.value; afterOperation(); });
$("restart").addEventListener("click", startAgain);
$("skip").addEventListener("click", skip);
$("clear").addEventListener("click", () => clearQuestion(state.shown));
$("back").addEventListener("click", back);
$("best").addEventListener("click", afterOperation);

// Any question can be put on display, as from the program's Questions window.
{
  const choose = $("choose");
  for (let k = 0; k < run.infoRecno.length; ++k) {
    if (!run.infoQuestion[k]) continue;
    const o = el("option", "", run.infoTitle[k]);
    o.value = String(run.infoRecno[k]);
    choose.append(o);
  }
  choose.addEventListener("change", () => {
    if (choose.value !== "") show(Number(choose.value));
    choose.value = "";
  });
}

// Keys: A-Z or 1-9 pick an example, "." skips, "?" clears, Escape backs
// out of a branch, "+" proposes the best question, Home starts again.
document.addEventListener("keydown", (e) => {
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  const t = e.target;
  if (t && (t.tagName === "SELECT" || t.tagName === "INPUT" || t.tagName === "TEXTAREA")) return;
  const k = e.key;
  const shown = currentExamples();
  let n = -1;
  if (/^[1-9]$/.test(k)) n = Number(k) - 1;
  else if (/^[a-z]$/i.test(k)) n = k.toUpperCase().charCodeAt(0) - 65;
  if (n >= 0) { if (n < shown.length) pick(shown[n]); e.preventDefault(); return; }
  if (k === ".") skip();
  else if (k === "?") clearQuestion(state.shown);
  else if (k === "Escape" || k === "Backspace") back();
  else if (k === "+") afterOperation();
  else if (k === "Home") startAgain();
  else return;
  e.preventDefault();
});

document.title = key.title;
$("key-title").textContent = key.title;
$("rule").value = state.rule;
startAgain();

// Scripted runs for the tests and the benchmark, started by the address:
// #selftest=RULE,SEED,STEPS;... drives the page through its own buttons,
// one scripted run after another, and writes the state after each step
// into the element "trace"; #bench=ANSWERS times the load and each answer.
function traceLine() {
  const c = run.counts();
  const left = [];
  for (let k = 0; k < run.infoRecno.length; ++k) if (run.possible(k)) left.push(run.infoRecno[k]);
  const op = state.lastOp;
  return [op.op, op.q || 0, op.e || 0, state.best.question || 0, state.best.indistinct ? 1 : 0,
    c.solutions, c.questions, left.join(" ")].join("|");
}

function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function clickExample(r) {
  for (;;) {
    const buttons = $("examples").querySelectorAll("button");
    if (!buttons.length) return false;
    const b = buttons[Math.floor(r() * buttons.length)];
    const branch = ex.branch[Number(b.dataset.example)];
    b.click();
    if (!branch) return true;
  }
}

const hash = location.hash.slice(1);
const [mode, arg] = hash.split("=");
if (mode === "selftest") {
  const lines = [];
  for (const script of arg.split(";")) {
    const [rule, seed, steps] = script.split(",");
    const r = random(Number(seed));
    lines.push("run " + rule + " " + seed);
    const ruleSelect = $("rule");
    ruleSelect.value = rule;
    ruleSelect.dispatchEvent(new Event("change"));
    $("restart").click();
    lines.push(traceLine());
    for (let s = 0; s < Number(steps); ++s) {
      const x = r();
      const clears = $("history").querySelectorAll("button[data-clear]");
      if (x < 0.03) $("restart").click();
      else if (x < 0.1 && clears.length) clears[Math.floor(r() * clears.length)].click();
      else if (state.shown === null) break;
      else if (x < 0.2 || !clickExample(r)) $("skip").click();
      lines.push(traceLine());
    }
  }
  const trace = $("trace");
  trace.textContent = lines.join("\n") + "\n";
  trace.dataset.done = "1";
} else if (mode === "bench") {
  const loaded = performance.now();
  const r = random(7);
  const times = [], engine = [];
  let inEngine = 0;
  for (const name of ["markDB", "best"]) {
    const f = run[name].bind(run);
    run[name] = (...args) => { const t = performance.now(); const v = f(...args); inEngine += performance.now() - t; return v; };
  }
  for (let s = 0; s < Number(arg) && state.shown !== null; ++s) {
    const t0 = performance.now();
    inEngine = 0;
    if (!clickExample(r)) $("skip").click();
    void document.body.offsetHeight;  // include style and layout
    times.push(performance.now() - t0);
    engine.push(inEngine);
  }
  const trace = $("trace");
  trace.textContent = "load " + loaded.toFixed(1) + "\nanswers " + times.map((t) => t.toFixed(2)).join(" ") +
    "\nengine " + engine.map((t) => t.toFixed(2)).join(" ") + "\n";
  trace.dataset.done = "1";
}

})();
