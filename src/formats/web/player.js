// The page of a key published for the web: it shows the proposed question
// with its examples, takes answers, skips and clears by mouse, touch or
// keyboard, and keeps the counts, every question with its state and the
// solutions in view. The run is the list of its steps: undo, redo,
// forgetting or changing an answer replay the steps that remain from Start,
// as does a change of the mismatches allowed (the tolerance), and the steps
// are kept in the address with the rule and the tolerance, so a reload,
// Back or a shared link gives the same run. The run itself is TarselRun
// (engine.js); the key is TARSEL_KEY (key-data.js).
"use strict";

(function () {

const key = window.TARSEL_KEY;
const run = new window.TarselRun(key);
const ex = key.examples;
const $ = (id) => document.getElementById(id);

// ---- The key's records, examples and links, indexed for the page ----

// Examples by owner (top level: questions and solutions) and by parent
// (branches), in display order; examples by record number.
const topLevel = new Map(), branchOf = new Map(), exampleAt = new Map();
for (let i = 0; i < ex.recno.length; ++i) {
  const map = ex.parent[i] === 0 ? topLevel : branchOf;
  const k = ex.parent[i] === 0 ? ex.owner[i] : ex.parent[i];
  if (!map.has(k)) map.set(k, []);
  map.get(k).push(i);
  exampleAt.set(ex.recno[i], i);
}

function infoIndex(rn) { return run.infoOf.get(rn); }
function titleOf(rn) { const k = infoIndex(rn); return k === undefined ? "" : run.infoTitle[k]; }
function exampleText(recno) { const i = exampleAt.get(recno); return i === undefined ? String(recno) : ex.text[i]; }

const questions = [], solutions = [];
for (let k = 0; k < run.infoRecno.length; ++k) (run.infoQuestion[k] ? questions : solutions).push(run.infoRecno[k]);

// The leaf examples of every question (what an answer can name), counted
// once per question for the question list.
const leafCount = new Map();
function countLeaves(list) { let n = 0; for (const i of list || []) n += ex.branch[i] ? countLeaves(branchOf.get(ex.recno[i])) : 1; return n; }
for (const q of questions) leafCount.set(q, countLeaves(topLevel.get(q)));

// Each solution's links: the examples it shows, by question.
let solutionLinks = null;
function linksOf(sol) {
  if (!solutionLinks) {
    solutionLinks = new Map();
    const L = key.links;
    for (let i = 0; i < L.sol.length; ++i) {
      if (!solutionLinks.has(L.sol[i])) solutionLinks.set(L.sol[i], new Map());
      const byQ = solutionLinks.get(L.sol[i]);
      if (!byQ.has(L.qst[i])) byQ.set(L.qst[i], []);
      if (!byQ.get(L.qst[i]).includes(L.sub[i])) byQ.get(L.qst[i]).push(L.sub[i]);
    }
  }
  return solutionLinks.get(sol) || new Map();
}

// Numeric questions: their examples stand for ranges of a measured value
// (key.ranges: example, question, lower bound included and upper bound
// excluded, null for none), so a typed value picks the example holding it.
const rangesOf = new Map();
if (key.ranges) {
  const R = key.ranges;
  for (let j = 0; j < R.sub.length; ++j) {
    if (!rangesOf.has(R.qst[j])) rangesOf.set(R.qst[j], []);
    rangesOf.get(R.qst[j]).push({ e: R.sub[j], lo: R.lo[j], hi: R.hi[j] });
  }
  for (const list of rangesOf.values()) list.sort((a, b) => (a.lo === null ? -Infinity : a.lo) - (b.lo === null ? -Infinity : b.lo));
}

// The example of numeric question q whose range holds value v, or null.
function exampleHolding(q, v) {
  for (const r of rangesOf.get(q) || []) if ((r.lo === null || v >= r.lo) && (r.hi === null || v < r.hi)) return r.e;
  return null;
}

// A typed number: digits with a point or a comma, a sign, an exponent.
function parseValue(text) {
  const t = text.trim().replace(",", ".");
  return /^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(t) ? Number(t) : null;
}

// ---- The run as a list of steps ----

const state = {
  rule: "fewest",
  tolerance: 0,     // the mismatches a solution may have and stay possible
  steps: [],        // the run: { op: "answer"|"skip"|"clear", q, e }
  undo: [],         // earlier step lists with what changed them: { steps, what }
  redo: [],
  shown: null,      // the question on display: its record number
  chosen: false,    // the user put it on display (not the best question)
  path: [],         // the branch examples opened, as example indexes
  typed: "",        // letters or digits typed towards an example's label
  best: null,       // the last proposal
  lastOp: { op: "start" },
};

// What each question's last step made of it: "answer" (with e), "skip" or
// "clear".
function questionStates() {
  const s = new Map();
  for (const step of state.steps) s.set(step.q, step);
  return s;
}

function describeStep(step) {
  const t = "\u201c" + titleOf(step.q) + "\u201d";
  if (step.op === "answer") return "the answer \u201c" + exampleText(step.e) + "\u201d to " + t;
  if (step.op === "skip") return "skipping " + t;
  return "clearing " + t;
}

// Makes `steps` the run (from Start), keeping the run before it for Undo.
function commit(steps, what, lastOp) {
  state.undo.push({ steps: state.steps, what });
  state.redo = [];
  setRun(steps, lastOp);
}

function setRun(steps, lastOp) {
  state.steps = steps;
  run.setTolerance(state.tolerance);
  run.replay(steps);
  state.lastOp = lastOp;
  saveToAddress();
  afterOperation();
}

// Steps that add to the end of the run are applied at once, without a
// replay: the result is the same.
function addStep(step, what) {
  state.undo.push({ steps: state.steps, what });
  state.redo = [];
  state.steps = state.steps.concat([step]);
  run.apply(step);
  state.lastOp = step;
  saveToAddress();
  afterOperation();
}

function undo() {
  const last = state.undo.pop();
  if (!last) return;
  state.redo.push({ steps: state.steps, what: last.what });
  setRun(last.steps, { op: "undo" });
  say("Undone: " + last.what + ".");
}

function redo() {
  const next = state.redo.pop();
  if (!next) return;
  state.undo.push({ steps: state.steps, what: next.what });
  setRun(next.steps, { op: "redo" });
  say("Redone: " + next.what + ".");
}

// The run's steps again with up to n mismatches allowed.
function setTolerance(n) {
  state.tolerance = n;
  showTolerance();
  setRun(state.steps, { op: "tolerance", e: n });
  say(n === 0 ? "No mismatch allowed: every answer that disagrees with a solution eliminates it."
    : "Up to " + mismatchText(n) + " allowed: a solution is eliminated by more answers that disagree with it.");
}

function mismatchText(n) { return n + (n === 1 ? " mismatch" : " mismatches"); }

// The tolerance control shows state.tolerance, an option made for a value
// it does not offer (from an address).
function showTolerance() {
  const select = $("tolerance"), value = String(state.tolerance);
  if (![...select.options].some((o) => o.value === value)) {
    const o = el("option", "", value);
    o.value = value;
    select.append(o);
  }
  select.value = value;
}

function startAgain() {
  if (state.steps.length === 0) { state.lastOp = { op: "start" }; afterOperation(); return; }
  commit([], "starting again", { op: "start" });
  say("Started again. Undo (Ctrl+Z) brings the run back.");
}

function answer(i) {
  const q = ex.owner[i], e = ex.recno[i];
  if (!run.isQuestion(q)) return;
  const current = questionStates().get(q);
  if (current && current.op === "answer") { changeAnswer(q, e); return; }
  addStep({ op: "answer", q, e }, describeStep({ op: "answer", q, e }));
  if (state.typedValue !== null && state.typedValue !== undefined) state.lastOp = { op: "value", q, e, value: state.typedValue };
}

// The run in which question q had been answered with e where it was
// answered before.
function changeAnswer(q, e) {
  const at = lastAnswerOf(q);
  if (state.steps[at].e === e) { state.lastOp = { op: "none" }; afterOperation(); return; }
  const steps = state.steps.slice();
  const before = steps[at];
  steps[at] = { op: "answer", q, e };
  commit(steps, "the change of " + describeStep(before), { op: "change", q, e });
  say("The answer to \u201c" + titleOf(q) + "\u201d is now \u201c" + exampleText(e) + "\u201d.");
}

function lastAnswerOf(q) {
  for (let j = state.steps.length - 1; j >= 0; --j) if (state.steps[j].q === q) return state.steps[j].op === "answer" ? j : -1;
  return -1;
}

// The run that never had the answer to q (its other steps kept).
function forget(q) {
  const at = lastAnswerOf(q);
  if (at < 0) return;
  const what = describeStep(state.steps[at]);
  commit(state.steps.filter((_, j) => j !== at), "forgetting " + what, { op: "forget", q });
  say("Forgot " + what + ".");
}

// Answers the numeric question on display with the value typed in its box.
function answerValue() {
  const q = state.shown, text = $("number").value;
  const v = parseValue(text);
  if (q === null || !rangesOf.has(q)) return;
  if (v === null) { say("\u201c" + text + "\u201d is not a number."); $("number").focus(); return; }
  const e = exampleHolding(q, v);
  if (e === null) { say("No example of \u201c" + titleOf(q) + "\u201d holds " + v + " (" + rangeText(q) + ")."); $("number").focus(); return; }
  state.typedValue = v;
  answer(exampleAt.get(e));
  state.typedValue = null;
}

// What the examples of numeric question q stand for: "small: below 10;
// big: from 10".
function rangeText(q) {
  return rangesOf.get(q).map((r) => exampleText(r.e) + ": " + (r.lo === null && r.hi === null ? "any value"
    : r.lo === null ? "below " + r.hi : r.hi === null ? "from " + r.lo : "from " + r.lo + " to below " + r.hi)).join("; ");
}

function pick(i) {
  state.typed = "";
  if (ex.branch[i]) { state.path.push(i); render(); focusQuestion(); return; }
  answer(i);
}

function skip() {
  if (state.shown === null) return;
  addStep({ op: "skip", q: state.shown }, describeStep({ op: "skip", q: state.shown }));
}

function clearQuestion(q) {
  if (q === null) return;
  addStep({ op: "clear", q }, describeStep({ op: "clear", q }));
}

// After every operation: the next best question on display.
function afterOperation() {
  numberFor = null;
  state.best = bestQuestion();
  state.shown = state.best.question;
  state.chosen = false;
  state.path = [];
  state.typed = "";
  render();
  focusQuestion();
}

function bestQuestion() { return run.best(state.rule); }

function show(q) {
  numberFor = null;
  state.shown = q; state.chosen = true; state.path = []; state.typed = "";
  render();
  focusQuestion();
}

function back() { if (state.path.length) { state.path.pop(); state.typed = ""; render(); focusQuestion(); } }

function focusQuestion() {
  if (document.querySelector("dialog[open]")) return;
  $("question-title").focus({ preventScroll: false });
}

// ---- The address: the run as a short fragment ----
//
// #run=f.2s.s5.c7: the rule (f fewest left, s most examples, a fewest left
// looking ahead) with the mismatches allowed after it when there are any
// (f2), then
// the steps: an example's record number (an answer, with a leading 0 where
// it starts with s or c), s and c with a question's record number (skip,
// clear); the numbers in base 36.

function encodeSteps(steps) {
  return steps.map((s) => s.op === "answer" ? answerCode(s.e) : (s.op === "skip" ? "s" : "c") + s.q.toString(36));
}

// An answer whose number would read as a skip or a clear (12 is "c" in
// base 36) gets a leading 0.
function answerCode(e) {
  const t = e.toString(36);
  return t[0] === "s" || t[0] === "c" ? "0" + t : t;
}

// Each rule's letter in the address.
const RULE_LETTERS = { fewest: "f", spread: "s", ahead: "a" };

function encodeRun() {
  const head = (RULE_LETTERS[state.rule] || "s") + (state.tolerance ? String(state.tolerance) : "");
  return "#run=" + [head].concat(encodeSteps(state.steps)).join(".");
}

// The steps of the parts of a fragment; parts that name nothing of this
// key are left out and counted.
function decodeSteps(parts) {
  const steps = [];
  let unread = 0;
  for (const part of parts) {
    const op = part[0] === "s" ? "skip" : part[0] === "c" ? "clear" : "answer";
    const n = parseInt(op === "answer" ? part : part.slice(1), 36);
    if (op === "answer") {
      const i = exampleAt.get(n);
      if (i === undefined || ex.branch[i] || !run.isQuestion(ex.owner[i])) { ++unread; continue; }
      steps.push({ op, q: ex.owner[i], e: n });
    } else if (run.isQuestion(n)) {
      steps.push({ op, q: n });
    } else {
      ++unread;
    }
  }
  return { steps, unread };
}

function decodeRun(hash) {
  const m = /^#run=([fsa])([0-9]{0,3})((?:\.[a-z0-9]+)*)$/i.exec(hash);
  if (!m) return null;
  const rule = Object.keys(RULE_LETTERS).find((r) => RULE_LETTERS[r] === m[1].toLowerCase()) || "spread";
  return { rule, tolerance: Number(m[2] || "0"), ...decodeSteps(m[3].split(".").slice(1)) };
}

// The address holds the run; the history entry also keeps what Undo and
// Redo can take back, so a reload or Back keeps them too.
function saveToAddress() {
  const hash = encodeRun();
  const keep = (list) => list.map((u) => ({ steps: encodeSteps(u.steps).join("."), what: u.what }));
  history.replaceState({ hash, undo: keep(state.undo), redo: keep(state.redo) }, "", hash);
}

function restoreUndo() {
  const saved = history.state;
  if (!saved || saved.hash !== location.hash || !Array.isArray(saved.undo)) return;
  const back = (list) => list.map((u) => ({ steps: decodeSteps(u.steps ? u.steps.split(".") : []).steps, what: u.what }));
  state.undo = back(saved.undo);
  state.redo = back(saved.redo || []);
}

function loadFromAddress(asStep) {
  const r = decodeRun(location.hash);
  if (!r) return false;
  state.rule = r.rule;
  $("rule").value = r.rule;
  state.tolerance = r.tolerance;
  showTolerance();
  if (asStep) commit(r.steps, "the run of the address", { op: "address" });
  else { restoreUndo(); setRun(r.steps, { op: "address" }); }
  if (r.unread) say(r.unread + " step(s) of the address name nothing in this key and were left out.");
  return true;
}

// ---- Drawing ----

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

function button(text, label, onClick) {
  const b = el("button", "", text);
  b.type = "button";
  if (label) b.setAttribute("aria-label", label);
  b.addEventListener("click", onClick);
  return b;
}

const quote = (s) => "\u201c" + s + "\u201d";

// Labels: A-Z while there are at most 26 examples, then two letters for
// every example (AA, AB ...), three past 676, so no label is the start of
// another and every example can be typed.
function labelLength(n) { let len = 1; for (let cap = 26; cap < n; cap *= 26) ++len; return len; }
function labelOf(i, n) {
  let s = "";
  for (let k = 0, len = labelLength(n); k < len; ++k) { s = String.fromCharCode(65 + (i % 26)) + s; i = Math.floor(i / 26); }
  return s;
}
function indexOfLabel(label) {
  let i = 0;
  for (const c of label) i = i * 26 + (c.charCodeAt(0) - 65);
  return i;
}

function say(text) { $("message").textContent = text; $("message").className = ""; }

// The picture of an example, drawn at its stored size or larger.
function picture(i, owner) {
  const img = el("img");
  const w = ex.picW ? ex.picW[i] : 0, h = ex.picH ? ex.picH[i] : 0;
  const scale = w && h ? Math.max(1, Math.min(3, 120 / Math.max(w, h))) : 1;
  if (w && h) { img.width = Math.round(w * scale); img.height = Math.round(h * scale); }
  img.src = "pictures/" + ex.recno[i] + ".png";
  img.alt = "";
  img.loading = "lazy";
  img.decoding = "async";
  const b = button("", "Enlarge the picture of " + quote(ex.text[i]) + " (" + owner + ")", () => enlarge(i, owner, b));
  b.className = "picture";
  b.append(img);
  return b;
}

function currentExamples() {
  if (state.shown === null) return [];
  if (state.path.length) return branchOf.get(ex.recno[state.path[state.path.length - 1]]) || [];
  return topLevel.get(state.shown) || [];
}

function render() {
  const c = run.counts();
  $("sol-count").textContent = "Sol = " + c.solutions;
  $("qst-count").textContent = "Qst = " + c.questions;
  $("counts").setAttribute("aria-label", c.solutions + (c.solutions === 1 ? " solution" : " solutions") +
    " left, " + c.questions + (c.questions === 1 ? " question" : " questions") + " unanswered");
  const identified = c.solutions === 1 && !state.chosen;
  renderQuestion(identified ? null : state.shown, c);
  renderIdentified(identified);
  renderRunButtons();
  renderQuestionList();
  renderSolutions(c);
}

function renderQuestion(q, c) {
  const states = questionStates();
  const title = q === null ? "" : titleOf(q);
  $("question-title").textContent = q === null ? (c.solutions === 1 ? "" : "No question") : title;
  $("question").hidden = false;
  $("branch-path").textContent = state.path.map((i) => ex.text[i]).join(" \u203a ");
  const current = q === null ? undefined : states.get(q);
  const answered = current && current.op === "answer";
  $("answered").textContent = !current ? "" : answered ? "Answered: " + exampleText(current.e) +
    ". Pick another example to change the answer." : current.op === "skip" ? "Skipped." : "Cleared.";
  renderExamples(q, title, answered ? current.e : null);
  renderNumberBox(q, title);

  let message = "";
  if (q === null && c.solutions !== 1) {
    if (c.solutions === 0) message = "No solution fits the answers. Undo or forget an answer to go back.";
    else message = state.best && state.best.indistinct ? window.TARSEL_INDISTINCT : "No more questions";
    $("message").textContent = message;
    $("message").className = "warning";
  } else if ($("message").className === "warning") {
    $("message").textContent = ""; $("message").className = "";
  }
  const name = quote(title);
  setButton($("skip"), q === null, "Skip the question " + name);
  setButton($("clear"), q === null, "Clear the question " + name + " (open its examples again)");
  setButton($("forget"), !answered, "Forget the answer to " + name);
  $("forget").hidden = !answered;
  const branch = state.path.length ? ex.text[state.path[state.path.length - 1]] : "";
  setButton($("back"), state.path.length === 0, "Back out of the branch " + quote(branch));
  $("back").hidden = state.path.length === 0;
}

let numberFor = null;

function renderNumberBox(q, title) {
  const numeric = q !== null && rangesOf.has(q) && state.path.length === 0;
  $("number-box").hidden = !numeric;
  if (!numeric || numberFor === q) return;
  numberFor = q;
  $("number").value = "";
  $("number-label").textContent = "Value for " + quote(title);
  $("number-range").textContent = "(" + rangeText(q) + ")";
  $("number-answer").setAttribute("aria-label", "Answer " + quote(title) + " with the value typed");
}

function setButton(b, disabled, label) { b.disabled = disabled; b.setAttribute("aria-label", label); }

// Long lists get a filter box; of the examples that match it, the first
// hundred and fifty are drawn and a button draws the others, so that a
// question of thousands of examples costs no more to show than a short one.
// Typed labels and numbers reach every example, drawn or not.
const FILTER_FROM = 12, DRAW_AT_ONCE = 150;
let exampleView = { drawKey: null };

function renderExamples(q, title, answeredWith) {
  const list = currentExamples();
  const drawKey = q + "|" + state.path.join(",") + "|" + answeredWith;
  $("example-filter-box").hidden = list.length <= FILTER_FROM;
  if (exampleView.drawKey !== drawKey) {
    exampleView = { drawKey, list, title, answeredWith, limit: DRAW_AT_ONCE };
    $("example-filter").value = "";
    drawExamples();
  }
  $("typed").textContent = state.typed ? "Typed: " + state.typed : "";
}

function exampleItem(i, n, v) {
  const name = quote(v.title), label = labelOf(n, v.list.length);
  const what = ex.branch[i] ? "Open the branch " + quote(ex.text[i]) + " of " + name
    : v.answeredWith !== null ? (ex.recno[i] === v.answeredWith ? "Keep the answer " : "Change the answer to ") + quote(ex.text[i]) + " for " + name
    : "Answer " + name + ": " + quote(ex.text[i]);
  const b = button("", what + " (" + label + ")", () => pick(i));
  b.className = "pick";
  b.dataset.example = String(i);
  if (ex.recno[i] === v.answeredWith) b.setAttribute("aria-current", "true");
  b.append(el("span", "letter", label), el("span", "text", ex.text[i]));
  if (ex.branch[i]) b.append(el("span", "branch", "branch \u203a"));
  const li = el("li");
  li.append(b);
  if (ex.picture[i]) li.append(picture(i, v.title));
  return li;
}

const foldedTexts = [];
function foldedText(i) { return foldedTexts[i] === undefined ? (foldedTexts[i] = fold(ex.text[i])) : foldedTexts[i]; }

function drawExamples() {
  const v = exampleView, f = fold($("example-filter").value.trim());
  const ol = el("ol");
  ol.id = "examples";
  let matched = 0;
  for (let n = 0; n < v.list.length; ++n) {
    const i = v.list[n];
    if (f && !foldedText(i).includes(f)) continue;
    if (++matched <= v.limit) ol.append(exampleItem(i, n, v));
  }
  $("examples").replaceWith(ol);
  const more = $("more-examples");
  more.hidden = matched <= v.limit;
  if (!more.hidden) {
    more.textContent = "Show " + (matched - v.limit) + " more examples";
    more.setAttribute("aria-label", "Show " + (matched - v.limit) + " more examples of " + quote(v.title));
  }
  $("example-filter-count").textContent = f ? matched + " of " + v.list.length + " examples" : "";
}

function moreExamples() {
  exampleView.limit = Infinity;
  const first = $("examples").children.length;
  drawExamples();
  const next = $("examples").children[first];
  if (next) next.querySelector("button").focus();
}

// Text folded for filtering: lower case, accents dropped.
function fold(s) { return s.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase(); }

function filterExamples() { exampleView.limit = DRAW_AT_ONCE; drawExamples(); }

function renderIdentified(identified) {
  const box = $("identified");
  box.hidden = !identified;
  if (!identified) { box.dataset.sol = ""; return; }
  let k = 0;
  while (!run.possible(k)) ++k;
  const sol = run.infoRecno[k];
  const m = run.mismatches(k);
  $("question-title").textContent = "Identified: " + run.infoTitle[k] + (m ? " (" + mismatchText(m) + ")" : "");
  if (box.dataset.sol === String(sol)) return;
  box.dataset.sol = String(sol);
  box.replaceChildren(ownExamples(sol),
    button("Show its page", "Show the page of the solution " + quote(run.infoTitle[k]), () => openSolution(sol)));
}

// A solution's own examples with their pictures.
function ownExamples(sol) {
  const ul = el("ul", "own-examples");
  for (const i of topLevel.get(sol) || []) {
    const li = el("li");
    li.append(el("span", "text", ex.text[i]));
    if (ex.picture[i]) li.append(picture(i, titleOf(sol)));
    ul.append(li);
  }
  if (!ul.children.length) ul.append(el("li", "none", "No examples of its own."));
  return ul;
}

function renderRunButtons() {
  const u = state.undo[state.undo.length - 1], r = state.redo[state.redo.length - 1];
  setButton($("undo"), !u, u ? "Undo " + u.what : "Undo (nothing to undo)");
  setButton($("redo"), !r, r ? "Redo " + r.what : "Redo (nothing to redo)");
  setButton($("restart"), false, "Start again: forget every answer (Undo brings them back)");
}

// ---- The question list: every question with its state ----

let questionItems = null;

function questionItem(q) {
  const li = el("li");
  li.id = "q-" + q;
  li.setAttribute("role", "option");
  li.setAttribute("aria-selected", "false");
  li.dataset.q = String(q);
  li.dataset.filter = fold(titleOf(q));
  const title = el("span", "title", titleOf(q)), detail = el("span", "detail");
  li.append(title, detail);
  li.addEventListener("click", () => { setActive(li); chooseActive(); });
  return { q, li, detail, text: "" };
}

function renderQuestionList() {
  const ul = $("question-list");
  if (!questionItems) {
    questionItems = questions.map(questionItem);
    ul.replaceChildren(...questionItems.map((x) => x.li));
  }
  const states = questionStates(), useful = run.narrowing();
  let answeredCount = 0;
  for (const item of questionItems) {
    const s = states.get(item.q);
    const n = leafCount.get(item.q);
    let text = s && s.op === "answer" ? "answered: " + exampleText(s.e) : s && s.op === "skip" ? "skipped"
      : useful.has(item.q) ? "open" : "of no use now";
    if (s && s.op === "answer") ++answeredCount;
    text += " \u00b7 " + n + (n === 1 ? " example" : " examples");
    if (item.q === state.shown) text += " \u00b7 on display";
    if (text === item.text) continue;
    item.detail.textContent = text;
    item.text = text;
    item.li.dataset.state = s ? s.op : useful.has(item.q) ? "open" : "useless";
    // Named in full, so that the name holds while the item is out of view
    // and not drawn.
    item.li.setAttribute("aria-label", titleOf(item.q) + ": " + text);
  }
  $("questions-summary").textContent = "Questions (" + answeredCount + " answered of " + questions.length + ")";
}

function visibleOptions() { return questionItems.filter((x) => !x.li.hidden).map((x) => x.li); }

function setActive(li) {
  const ul = $("question-list");
  const old = ul.getAttribute("aria-activedescendant");
  if (old && $(old)) { $(old).setAttribute("aria-selected", "false"); $(old).classList.remove("active"); }
  if (!li) { ul.removeAttribute("aria-activedescendant"); return; }
  li.setAttribute("aria-selected", "true");
  li.classList.add("active");
  ul.setAttribute("aria-activedescendant", li.id);
  li.scrollIntoView({ block: "nearest" });
}

function chooseActive() {
  const id = $("question-list").getAttribute("aria-activedescendant");
  if (id && $(id)) show(Number($(id).dataset.q));
}

// Arrow, page, Home and End keys move the highlight; Enter or Space puts
// the highlighted question on display.
function questionListKey(e) {
  const options = visibleOptions();
  if (!options.length) return;
  const id = $("question-list").getAttribute("aria-activedescendant");
  let at = options.findIndex((li) => li.id === id);
  const page = 8;
  switch (e.key) {
    case "ArrowDown": at = at < 0 ? 0 : Math.min(options.length - 1, at + 1); break;
    case "ArrowUp": at = at < 0 ? 0 : Math.max(0, at - 1); break;
    case "PageDown": at = Math.min(options.length - 1, Math.max(0, at) + page); break;
    case "PageUp": at = Math.max(0, at - page); break;
    case "Home": at = 0; break;
    case "End": at = options.length - 1; break;
    case "Enter": case " ": chooseActive(); e.preventDefault(); return;
    default: return;
  }
  setActive(options[at]);
  e.preventDefault();
}

function filterQuestions() {
  const f = fold($("question-filter").value.trim());
  let shown = 0;
  for (const item of questionItems) { const hide = f !== "" && !item.li.dataset.filter.includes(f); item.li.hidden = hide; if (!hide) ++shown; }
  $("question-filter-count").textContent = f ? shown + " of " + questions.length + " questions" : "";
  const id = $("question-list").getAttribute("aria-activedescendant");
  if (id && $(id) && $(id).hidden) setActive(null);
}

// ---- The solutions ----

// The solutions list: those still possible (all with the box ticked), the
// first hundred drawn and a button for the others; each item is made once.
const SOLUTIONS_AT_ONCE = 100;
const solutionItems = new Map();
let solutionLimit = SOLUTIONS_AT_ONCE, drawnSolutions = "";

// A solution still possible despite mismatches says how many it has.
function solutionItem(k) {
  let item = solutionItems.get(k);
  if (!item) {
    const sol = run.infoRecno[k];
    const li = el("li");
    li.dataset.recno = String(sol);
    const mism = el("span", "mismatches");
    const b = button("", "", () => openSolution(sol));
    b.append(el("span", "name", run.infoTitle[k]), mism);
    li.append(b);
    item = { li, b, mism, shows: null };
    solutionItems.set(k, item);
  }
  const possible = run.possible(k), m = possible ? run.mismatches(k) : 0;
  const shows = possible + "|" + m;
  if (shows !== item.shows) {
    item.li.classList.toggle("eliminated", !possible);
    item.mism.textContent = m ? mismatchText(m) : "";
    item.li.dataset.mismatches = String(m);
    item.b.setAttribute("aria-label", "Show the page of the solution " + quote(run.infoTitle[k]) +
      (possible ? (m ? " (" + mismatchText(m) + ")" : "") : " (eliminated)"));
    item.shows = shows;
  }
  return item.li;
}

function renderSolutions(c) {
  const all = $("show-eliminated").checked;
  const shown = [];
  let total = 0, drawn = "";
  for (let k = 0; k < run.infoRecno.length; ++k) {
    if (run.infoQuestion[k]) continue;
    const possible = run.possible(k);
    if (!all && !possible) continue;
    if (++total > solutionLimit) continue;
    shown.push(k);
    drawn += (possible ? k + ":" + run.mismatches(k) : "-" + k) + ",";
  }
  drawn += "|" + total;
  if (drawn !== drawnSolutions) {
    drawnSolutions = drawn;
    $("solutions").replaceChildren(...shown.map(solutionItem));
    const more = $("more-solutions");
    more.hidden = total <= solutionLimit;
    if (!more.hidden) more.textContent = "Show " + (total - solutionLimit) + " more solutions";
  }
  $("solutions-summary").textContent = "Solutions left (" + c.solutions + " of " + solutions.length + ")";
}

// The answered questions with whether the solution fits each: the answers
// that disagree with it are those to a question it is described for without
// the example chosen. With no mismatch allowed each of them eliminated it;
// with N allowed the others are mismatches and the one that made N + 1
// eliminated it.
function answersFor(sol) {
  const byQ = linksOf(sol);
  const disagrees = (q, e) => { const own = byQ.get(q) || []; return own.length > 0 && !own.includes(e); };
  const counted = new Set();
  let last = null;
  for (const step of state.steps) {
    if (step.op !== "answer" || counted.has(step.q) || !disagrees(step.q, step.e)) continue;
    counted.add(step.q);
    if (counted.size === state.tolerance + 1) last = step.q;
  }
  const rows = [];
  for (const [q, s] of questionStates()) {
    if (s.op !== "answer") continue;
    const own = byQ.get(q) || [];
    const verdict = !disagrees(q, s.e) ? (own.length ? "fits" : "keeps it")
      : state.tolerance === 0 || q === last ? "eliminated it" : "a mismatch";
    rows.push({ q, e: s.e, own, verdict });
  }
  return rows;
}

// Whether the solution of info row k is still possible, and with how many
// mismatches of how many allowed.
function standing(k) {
  const m = run.mismatches(k), n = state.tolerance;
  if (run.possible(k)) return m ? "Still possible, with " + mismatchText(m) + (n ? " (" + n + " allowed)." : ".") : "Still possible.";
  return n ? "Eliminated: " + mismatchText(m) + ", more than the " + n + " allowed." : "Eliminated.";
}

// The questions whose examples tell two solutions apart: both are described
// for them and not with the same examples; "always" when they share none.
function differences(a, b) {
  const la = linksOf(a), lb = linksOf(b);
  const out = [];
  for (const q of questions) {
    const ea = la.get(q), eb = lb.get(q);
    if (!ea || !eb) continue;
    const same = ea.length === eb.length && ea.every((e) => eb.includes(e));
    if (same) continue;
    out.push({ q, ea, eb, always: !ea.some((e) => eb.includes(e)) });
  }
  return out;
}

const texts = (list) => list.map(exampleText).join("; ");

function table(headers, rows) {
  const t = el("table"), head = el("tr");
  for (const h of headers) head.append(el("th", "", h));
  t.append(head);
  for (const r of rows) { const tr = el("tr"); for (const c of r) tr.append(el("td", "", c)); t.append(tr); }
  return t;
}

function openSolution(sol) {
  const k = infoIndex(sol);
  const d = $("solution-page");
  const title = run.infoTitle[k];
  const body = el("div");
  const h = el("h2", "", title);
  h.id = "solution-title";
  h.tabIndex = -1;
  const possible = run.possible(k);
  const status = el("p", possible ? "fits" : "eliminated", standing(k));
  status.id = "solution-standing";
  body.append(h, status);
  body.append(el("h3", "", "Its own examples"), ownExamples(sol));
  const rows = answersFor(sol);
  body.append(el("h3", "", "Its answers so far"));
  if (!rows.length) body.append(el("p", "", "No question is answered yet."));
  else body.append(table(["Question", "Answer", "Its examples", ""], rows.map((r) => [titleOf(r.q), exampleText(r.e),
    r.own.length ? texts(r.own) : "not described", r.verdict])));
  const compare = el("select");
  compare.id = "compare";
  compare.append(el("option", "", "\u2026"));
  for (const other of solutions) if (other !== sol) { const o = el("option", "", titleOf(other)); o.value = String(other); compare.append(o); }
  const label = el("label", "", "Compare with ");
  label.append(compare);
  const diff = el("div");
  diff.id = "differences";
  compare.addEventListener("change", () => {
    diff.replaceChildren();
    if (!compare.value) return;
    const other = Number(compare.value), rows = differences(sol, other);
    diff.append(el("h3", "", "What tells " + title + " and " + titleOf(other) + " apart"));
    if (!rows.length) diff.append(el("p", "", "No question tells them apart."));
    else diff.append(table(["Question", title, titleOf(other), ""], rows.map((r) =>
      [titleOf(r.q), texts(r.ea), texts(r.eb), r.always ? "always" : "sometimes"])));
  });
  body.append(el("h3", "", "Tell it apart"), label, diff);
  const close = button("Close", "Close the page of " + quote(title), () => d.close());
  close.className = "close";
  d.replaceChildren(close, body);
  d.setAttribute("aria-labelledby", "solution-title");
  d.dataset.sol = String(sol);
  d.showModal();
  h.focus();
}

// ---- Pictures enlarged ----

let pictureOpener = null;

function enlarge(i, owner, opener) {
  const d = $("picture-view");
  const img = $("picture-big");
  img.src = "pictures/" + ex.recno[i] + ".png";
  img.alt = ex.text[i] + " (" + owner + ")";
  const w = ex.picW ? ex.picW[i] : 0, h = ex.picH ? ex.picH[i] : 0;
  // As large as the window allows, never smaller than stored.
  const fit = w && h ? Math.max(1, Math.min((innerWidth - 64) / w, (innerHeight - 200) / h)) : 1;
  if (w && h) { img.width = Math.round(w * fit); img.height = Math.round(h * fit); }
  $("picture-caption").textContent = ex.text[i] + " \u2013 " + owner;
  $("picture-close").setAttribute("aria-label", "Close the picture of " + quote(ex.text[i]));
  pictureOpener = opener;
  d.showModal();
  $("picture-close").focus();
}

// ---- Keys ----
//
// Letters type an example's label (two or three letters on a long list),
// digits its number, which Enter confirms unless no longer number fits;
// "." skips, "?" clears, "+" proposes the best question, Escape backs out
// of a branch, Ctrl+Z undoes, Ctrl+Shift+Z or Ctrl+Y redoes, Home starts
// again (which Undo takes back).

function typeKey(k) {
  if (state.shown !== null && rangesOf.has(state.shown) && !$("number-box").hidden && /^[0-9-]$/.test(k)) {
    $("number").focus();
    $("number").value += k;
    return true;
  }
  const list = currentExamples();
  if (!list.length) return false;
  const digit = /^[0-9]$/.test(k), letter = /^[a-z]$/i.test(k);
  if (!digit && !letter) return false;
  if (state.typed && /^[0-9]/.test(state.typed) !== digit) state.typed = "";
  state.typed += digit ? k : k.toUpperCase();
  if (letter && state.typed.length === labelLength(list.length)) {
    const n = indexOfLabel(state.typed);
    if (n < list.length) { pick(list[n]); return true; }
    say("No example " + state.typed + ".");
    state.typed = "";
  } else if (digit && Number(state.typed) * 10 > list.length) {
    confirmTyped();
    return true;
  }
  $("typed").textContent = state.typed ? "Typed: " + state.typed + (digit ? " (Enter picks it)" : "") : "";
  return true;
}

function confirmTyped() {
  const list = currentExamples();
  const typed = state.typed;
  state.typed = "";
  const n = /^[0-9]+$/.test(typed) ? Number(typed) : 0;
  if (n >= 1 && n <= list.length) { pick(list[n - 1]); return; }
  say("No example " + typed + ".");
  $("typed").textContent = "";
}

function onKey(e) {
  const t = e.target;
  if (document.querySelector("dialog[open]")) return;
  if (e.ctrlKey && !e.altKey && (e.key === "z" || e.key === "Z" || e.key === "y")) {
    if (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA")) return;
    if (e.key === "y" || e.shiftKey) redo(); else undo();
    e.preventDefault();
    return;
  }
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  if (t && (t.tagName === "SELECT" || t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.id === "question-list")) return;
  const k = e.key;
  if (typeKey(k)) { e.preventDefault(); return; }
  if (k === "Enter" && state.typed) confirmTyped();
  else if (k === ".") skip();
  else if (k === "?") clearQuestion(state.shown);
  else if (k === "Escape" || k === "Backspace") {
    if (state.typed) { state.typed = k === "Backspace" ? state.typed.slice(0, -1) : ""; $("typed").textContent = state.typed ? "Typed: " + state.typed : ""; }
    else back();
  } else if (k === "+") afterOperation();
  else if (k === "Home") startAgain();
  else return;
  e.preventDefault();
}

// ---- Setting up ----

function setUp() {
  $("rule").addEventListener("change", (e) => { state.rule = e.target.value; saveToAddress(); afterOperation(); });
  $("tolerance").addEventListener("change", (e) => setTolerance(Number(e.target.value)));
  $("restart").addEventListener("click", startAgain);
  $("undo").addEventListener("click", undo);
  $("redo").addEventListener("click", redo);
  $("skip").addEventListener("click", skip);
  $("clear").addEventListener("click", () => clearQuestion(state.shown));
  $("forget").addEventListener("click", () => forget(state.shown));
  $("back").addEventListener("click", back);
  $("best").addEventListener("click", afterOperation);
  $("question-list").addEventListener("keydown", questionListKey);
  $("question-list").addEventListener("focus", () => {
    if (!$("question-list").getAttribute("aria-activedescendant")) setActive(visibleOptions().find((li) => Number(li.dataset.q) === state.shown) || visibleOptions()[0]);
  });
  $("question-filter").addEventListener("input", filterQuestions);
  // Down from the filter box highlights the first question it left.
  $("question-filter").addEventListener("keydown", (e) => {
    if (e.key !== "ArrowDown") return;
    setActive(visibleOptions()[0] || null);
    $("question-list").focus();
    e.preventDefault();
  });
  $("example-filter").addEventListener("input", filterExamples);
  $("show-eliminated").addEventListener("change", () => { solutionLimit = SOLUTIONS_AT_ONCE; renderSolutions(run.counts()); });
  $("more-solutions").addEventListener("click", () => { solutionLimit = Infinity; renderSolutions(run.counts()); });
  $("more-examples").addEventListener("click", moreExamples);
  $("number-answer").addEventListener("click", answerValue);
  $("number").addEventListener("keydown", (e) => {
    if (e.key === "Enter") { answerValue(); e.preventDefault(); }
    else if (e.key === "Escape") { $("number").value = ""; focusQuestion(); e.preventDefault(); }
  });
  $("picture-close").addEventListener("click", () => $("picture-view").close());
  $("picture-view").addEventListener("close", () => { if (pictureOpener && pictureOpener.isConnected) pictureOpener.focus(); });
  $("picture-view").addEventListener("click", (e) => { if (e.target === $("picture-view")) $("picture-view").close(); });
  $("solution-page").addEventListener("close", focusQuestion);
  document.addEventListener("keydown", onKey);
  // An address edited or pasted in this tab: its run, which Undo takes back.
  addEventListener("hashchange", () => { if (location.hash !== encodeRun()) loadFromAddress(true); });

  document.title = key.title;
  $("key-title").textContent = key.title;
  const about = key.about || {};
  for (const [id, prefix, text] of [["credits", "", about.credits], ["licence", "Licence: ", about.licence]]) {
    $(id).textContent = text ? prefix + text : "";
    $(id).hidden = !text;
  }
  // On a small screen the lists start folded, so the question comes first.
  if (matchMedia("(max-width: 40rem)").matches) { $("solutions-panel").open = false; $("questions-panel").open = false; }
  $("rule").value = state.rule;
  showTolerance();
  if (!loadFromAddress(false)) { state.lastOp = { op: "start" }; saveToAddress(); afterOperation(); }
}

setUp();

// ---- Scripted runs for the tests and the benchmark ----
//
// ?selftest=RULE,SEED,STEPS[,TOLERANCE];... drives the page through its own
// controls, one scripted run after another (answers, skips, clears from the
// question list, Start again, Undo, Redo, Forget and reloads of the page;
// with a tolerance given, the run starts with it and changes it now and
// then), and writes the state after each step into the element "trace";
// ?bench=ANSWERS times the load and each answer.

// op|q|e|best|indistinct|solutions|questions|left|address|value typed|
// mismatches of those left (RECNO:N where N > 0)
function traceLine() {
  const c = run.counts();
  const left = [], mism = [];
  for (let k = 0; k < run.infoRecno.length; ++k) {
    if (!run.possible(k)) continue;
    left.push(run.infoRecno[k]);
    if (run.mismatches(k)) mism.push(run.infoRecno[k] + ":" + run.mismatches(k));
  }
  const op = state.lastOp;
  return [op.op, op.q || 0, op.e || 0, state.best.question || 0, state.best.indistinct ? 1 : 0,
    c.solutions, c.questions, left.join(" "), location.hash, op.value === undefined ? "" : op.value, mism.join(" ")].join("|");
}

// Picks another number of mismatches allowed with the control.
function changeTolerance(r) {
  const select = $("tolerance");
  select.selectedIndex = (select.selectedIndex + 1 + Math.floor(r() * (select.options.length - 1))) % select.options.length;
  select.dispatchEvent(new Event("change"));
}

function random(seed) {
  let a = seed >>> 0;
  const r = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  r.state = () => a;
  return r;
}

function clickExample(r) {
  for (;;) {
    const buttons = $("examples").querySelectorAll("button.pick");
    if (!buttons.length) return false;
    const b = buttons[Math.floor(r() * buttons.length)];
    const branch = ex.branch[Number(b.dataset.example)];
    b.click();
    if (!branch) return true;
  }
}

// Types a value into the number box of the numeric question on display: a
// value inside one of its ranges (at a bound now and then), or one that no
// range holds.
function typeValue(r) {
  const list = rangesOf.get(state.shown), range = list[Math.floor(r() * list.length)];
  const lo = range.lo === null ? (range.hi === null ? 0 : range.hi - 10) : range.lo;
  const hi = range.hi === null ? lo + 10 : range.hi;
  const v = r() < 0.2 ? lo : Math.round((lo + (hi - lo) * r()) * 100) / 100;
  $("number").value = String(v).replace(".", r() < 0.5 ? "." : ",");
  $("number-answer").click();
  if (state.lastOp.op !== "value") state.lastOp = { op: "none" };
}

// Puts question q on display through the question list, as a user does.
function chooseFromList(q) {
  $("questions-panel").open = true;
  $("q-" + q).click();
}

const params = new URLSearchParams(location.search);
const SELFTEST = "tarsel-selftest";

function selftestStep(r, lines, tolerates) {
  if (tolerates && r() < 0.06) { changeTolerance(r); lines.push(traceLine()); return true; }
  const x = r();
  const answered = questionItems.filter((it) => it.li.dataset.state === "answer");
  const listed = questionItems.filter((it) => it.li.dataset.state !== "answer");
  if (x < 0.03) $("restart").click();
  else if (x < 0.07 && listed.length) { chooseFromList(listed[Math.floor(r() * listed.length)].q); $("clear").click(); }
  else if (x < 0.13 && !$("undo").disabled) $("undo").click();
  else if (x < 0.19 && !$("redo").disabled) $("redo").click();
  else if (x < 0.23 && answered.length) { chooseFromList(answered[Math.floor(r() * answered.length)].q); $("forget").click(); }
  else if (x < 0.26 && answered.length) { chooseFromList(answered[Math.floor(r() * answered.length)].q); if (!clickExample(r)) return false; }
  else if (x < 0.28) return "reload";
  else if (state.shown === null || $("identified").hidden === false) return false;
  else if (x < 0.34) $("skip").click();
  else if (rangesOf.has(state.shown) && x < 0.75) typeValue(r);
  else if (!clickExample(r)) $("skip").click();
  lines.push(traceLine());
  return true;
}

function selftest() {
  // A run interrupted by a reload goes on where it was.
  const saved = JSON.parse(sessionStorage.getItem(SELFTEST) || "null");
  const scripts = params.get("selftest").split(";");
  let at = saved ? saved.at : 0, lines = saved ? saved.lines : [], step = saved ? saved.step : -1;
  let r = random(saved ? saved.rng : 0);
  if (saved) { state.lastOp = { op: "reload" }; lines.push(traceLine()); }
  sessionStorage.removeItem(SELFTEST);
  for (; at < scripts.length; ++at, step = -1) {
    const [rule, seed, steps, tolerance] = scripts[at].split(",");
    if (step < 0) {
      r = random(Number(seed));
      lines.push("run " + rule + " " + seed);
      const ruleSelect = $("rule");
      ruleSelect.value = rule;
      ruleSelect.dispatchEvent(new Event("change"));
      const toleranceSelect = $("tolerance");
      toleranceSelect.value = tolerance || "0";
      toleranceSelect.dispatchEvent(new Event("change"));
      $("restart").click();
      state.lastOp = { op: "start" };
      lines.push(traceLine());
      step = 0;
    }
    for (; step < Number(steps); ++step) {
      const done = selftestStep(r, lines, tolerance !== undefined);
      if (done === "reload") {
        sessionStorage.setItem(SELFTEST, JSON.stringify({ at, step: step + 1, lines, rng: r.state() }));
        location.reload();
        return;
      }
      if (!done) break;
    }
  }
  const trace = $("trace");
  trace.textContent = lines.join("\n") + "\n";
  trace.dataset.done = "1";
}

function bench() {
  const loaded = performance.now();
  const r = random(7);
  const times = [], engine = [];
  let inEngine = 0;
  for (const name of ["markDB", "best", "narrowing", "replay"]) {
    const f = run[name].bind(run);
    run[name] = (...args) => { const t = performance.now(); const v = f(...args); inEngine += performance.now() - t; return v; };
  }
  for (let s = 0; s < Number(params.get("bench")) && state.shown !== null; ++s) {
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

if (params.has("selftest")) selftest();
else if (params.has("bench")) bench();

})();
