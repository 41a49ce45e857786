// The page's engine (engine.js) with a tolerance, in node: a run that
// forgives up to N answers that disagree with a solution, against a
// literal model of the rule, on a small key made by hand and on random
// ones. Prints each failed check and exits 1 if any failed.
//
//   node tolerance.js ENGINE_JS
"use strict";
const fs = require("fs");
const vm = require("vm");

const context = { window: {} };
context.globalThis = context;
vm.createContext(context);
vm.runInContext(fs.readFileSync(process.argv[2], "utf8"), context, { filename: "engine.js" });
const Run = context.window.TarselRun;

let failures = 0, checks = 0;
function check(ok, what) {
  ++checks;
  if (!ok) { ++failures; console.log("FAILED: " + what); }
}

// The rule as written, over the key's arrays: link states, info answers
// and per solution the questions that counted as mismatches.
class Model {
  constructor(key, tolerance) {
    this.key = key;
    this.n = tolerance;
    this.tof = key.links.qst.map(() => 0);
    this.answ1 = key.info.recno.map(() => 0);
    this.counted = new Map();  // solution -> Set of questions
  }
  count(s) { return (this.counted.get(s) || new Set()).size; }
  linksWhere(f) { const out = []; this.key.links.qst.forEach((_, i) => { if (f(i)) out.push(i); }); return out; }
  isQuestion(q) { const k = this.key.info.recno.indexOf(q); return k >= 0 && this.key.info.question[k] === 1; }
  apply(step) {
    const L = this.key.links, q = step.q;
    if (!this.isQuestion(q)) return;
    if (step.op !== "answer") {
      for (const l of this.linksWhere((i) => L.qst[i] === q)) this.tof[l] = step.op === "skip" ? 3 : 0;
      return;
    }
    const onQ = this.linksWhere((i) => L.qst[i] === q);
    const tmp1 = new Set(onQ.filter((l) => L.sub[l] === step.e).map((l) => L.sol[l]));
    const tmp2 = new Set(onQ.map((l) => L.sol[l]).filter((s) => !tmp1.has(s)));
    for (const s of tmp2) {
      if (!this.counted.has(s)) this.counted.set(s, new Set());
      this.counted.get(s).add(q);
    }
    for (const s of tmp2) {
      const out = this.count(s) > this.n;
      for (const l of this.linksWhere((i) => L.sol[i] === s && (out || L.qst[i] === q))) this.tof[l] = 2;
    }
    for (const l of onQ) if (tmp1.has(L.sol[l]) && this.tof[l] === 0) this.tof[l] = 1;
    this.key.info.recno.forEach((rn, k) => {
      const mine = this.linksWhere((i) => L.sol[i] === rn);
      if (!mine.length) return;
      const hasFalse = mine.some((l) => this.tof[l] === 2), hasTrue = mine.some((l) => this.tof[l] === 1);
      if (this.n === 0) {
        if (hasFalse) this.answ1[k] = 2; else if (hasTrue) this.answ1[k] = 1;
      } else if (this.count(rn) > this.n) {
        this.answ1[k] = 2;
      } else if (this.answ1[k] !== 2 && hasTrue) {
        this.answ1[k] = 1;
      }
    });
    this.answ1[this.key.info.recno.indexOf(q)] = step.e;
  }
}

function fresh(key, n, steps) {
  const run = new Run(key);
  run.setTolerance(n);
  run.replay(steps);
  return run;
}

// Every state of a run: links, answers, mismatches, counts and the proposal
// of each rule.
function snapshot(run) {
  const mism = Array.from(run.infoRecno, (_, k) => run.mismatches(k));
  return JSON.stringify({ tof: Array.from(run.tof), answ1: Array.from(run.answ1), mism, counts: run.counts(),
    best: ["fewest", "spread", "ahead"].map((r) => run.best(r).question) });
}

function sameAsModel(run, model, what) {
  const tof = Array.from(run.tof), answ1 = Array.from(run.answ1);
  check(JSON.stringify(tof) === JSON.stringify(model.tof), what + ": link states " + tof + " against " + model.tof);
  check(JSON.stringify(answ1) === JSON.stringify(model.answ1), what + ": answers " + answ1 + " against " + model.answ1);
  const mism = Array.from(run.infoRecno, (_, k) => run.mismatches(k));
  const want = Array.from(run.infoRecno, (rn) => model.count(rn));
  check(JSON.stringify(mism) === JSON.stringify(want), what + ": mismatches " + mism + " against " + want);
}

// Questions 1-4 (examples 11, 12 / 21, 22 / 31, 32, 33 / 41, 42),
// solutions 5-8; 5 is the taxon in hand. 8 shows two examples of question
// 3 and is not described for question 4.
const small = {
  info: { recno: [1, 2, 3, 4, 5, 6, 7, 8], question: [1, 1, 1, 1, 0, 0, 0, 0],
    title: ["Q1", "Q2", "Q3", "Q4", "S5", "S6", "S7", "S8"] },
  links: { qst: [], sub: [], sol: [] },
};
for (const [q, e, s] of [[1, 11, 5], [2, 21, 5], [3, 31, 5], [4, 41, 5], [1, 12, 6], [2, 21, 6], [3, 32, 6],
  [4, 41, 6], [1, 11, 7], [2, 22, 7], [3, 33, 7], [4, 42, 7], [1, 12, 8], [2, 22, 8], [3, 31, 8], [3, 32, 8]]) {
  small.links.qst.push(q); small.links.sub.push(e); small.links.sol.push(s);
}
const right = { 1: 11, 2: 21, 3: 31, 4: 41 }, wrong = { 1: 12, 2: 22, 3: 33, 4: 42 };
const S5 = 4;  // its info row

// The taxon in hand, given every question with none, one or two of them
// answered wrongly: kept exactly when the wrong answers are at most N,
// with as many mismatches as wrong answers.
function theRightTaxon() {
  for (const n of [0, 1, 2]) {
    for (const wrongOnes of [[], [2], [1, 3], [4], [2, 4]]) {
      const steps = [1, 2, 3, 4].map((q) => ({ op: "answer", q, e: wrongOnes.includes(q) ? wrong[q] : right[q] }));
      const run = fresh(small, n, steps);
      const what = "tolerance " + n + ", wrong answers to " + (wrongOnes.join(" ") || "none");
      check(run.possible(S5) === (wrongOnes.length <= n), what + ": the taxon in hand is " + (run.possible(S5) ? "kept" : "eliminated"));
      check(run.mismatches(S5) === wrongOnes.length, what + ": it has " + run.mismatches(S5) + " mismatches");
      const model = new Model(small, n);
      steps.forEach((s) => model.apply(s));
      sameAsModel(run, model, what);
    }
  }
}

// A question answered twice (cleared in between) counts once for a
// solution that lacked either answer; skip and clear count nothing.
function answeredTwiceCountsOnce() {
  const steps = [{ op: "answer", q: 3, e: 33 }, { op: "clear", q: 3 }, { op: "answer", q: 3, e: 32 },
    { op: "skip", q: 1 }, { op: "clear", q: 1 }];
  for (const n of [0, 1, 2]) {
    const run = fresh(small, n, steps);
    // S5 lacked both answers (one mismatch, not two), S6 and S8 the first,
    // S7 the second.
    const got = [4, 5, 6, 7].map((k) => run.mismatches(k)).join(" ");
    check(got === "1 1 1 1", "tolerance " + n + ": answered twice, the mismatches of S5-S8 are " + got);
    check(run.possible(S5) === n >= 1, "tolerance " + n + ": S5 with one mismatch is " + (run.possible(S5) ? "kept" : "eliminated"));
  }
}

// With N = 0 the run is the one the page always had: every solution that
// lacks an answer is eliminated, as the model's N = 0 rule says, and a
// tolerance set back to 0 gives it again.
function toleranceZeroIsTheRunAsBefore() {
  const steps = [{ op: "answer", q: 1, e: 11 }, { op: "answer", q: 3, e: 31 }];
  const run = fresh(small, 0, steps);
  const left = [4, 5, 6, 7].filter((k) => run.possible(k)).map((k) => run.infoTitle[k]).join(" ");
  check(left === "S5", "tolerance 0: Q1 a and Q3 a leave S5 alone, not " + left);
  const untouched = new Run(small);
  untouched.replay(steps);
  check(snapshot(untouched) === snapshot(run), "a run never given a tolerance is the run at tolerance 0");
  run.setTolerance(2);
  run.replay(steps);
  run.setTolerance(0);
  run.replay(steps);
  check(snapshot(untouched) === snapshot(run), "tolerance 2 and back to 0 gives the run at 0");
  let refused = 0;
  for (const bad of [-1, 1.5, NaN, "1"]) { try { run.setTolerance(bad); } catch (e) { ++refused; } }
  check(refused === 4, "a tolerance that is not a whole number >= 0 is refused (" + refused + " of 4)");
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

// Random keys (solutions with several examples of a question or none, a
// link to a record that is no question) and random runs: after every step,
// at tolerance 0 to 3, the engine's states are the model's; a change of N
// at the end gives the fresh run at that N.
function randomRuns() {
  for (let seed = 1; seed <= 40; ++seed) {
    const r = random(seed), pick = (n) => Math.floor(r() * n);
    const nq = 2 + pick(4), ns = 3 + pick(6);
    const key = { info: { recno: [], question: [], title: [] }, links: { qst: [], sub: [], sol: [] } };
    const examples = [];
    for (let q = 1; q <= nq; ++q) {
      key.info.recno.push(q); key.info.question.push(1); key.info.title.push("Q" + q);
      examples.push(Array.from({ length: 2 + pick(3) }, (_, j) => 100 * q + j));
    }
    for (let s = 0; s < ns; ++s) {
      const rn = nq + 1 + s;
      key.info.recno.push(rn); key.info.question.push(0); key.info.title.push("S" + rn);
    }
    // In record order: by solution, then question.
    for (let s = 0; s < ns; ++s) {
      for (let q = 1; q <= nq + 1; ++q) {
        if (r() < 0.2) continue;
        const list = q <= nq ? examples[q - 1] : [999];
        const own = new Set([list[pick(list.length)]]);
        if (r() < 0.3) own.add(list[pick(list.length)]);
        for (const e of own) { key.links.qst.push(q); key.links.sub.push(e); key.links.sol.push(nq + 1 + s); }
      }
    }
    const n = seed % 4;
    const run = fresh(key, n, []), model = new Model(key, n), steps = [];
    for (let i = 0; i < 12; ++i) {
      const q = 1 + pick(nq + 1), x = r();
      const step = x < 0.15 ? { op: "skip", q } : x < 0.3 ? { op: "clear", q }
        : { op: "answer", q, e: q <= nq ? examples[q - 1][pick(examples[q - 1].length)] : 999 };
      steps.push(step);
      run.apply(step);
      model.apply(step);
      sameAsModel(run, model, "random key " + seed + " (tolerance " + n + ") after " + JSON.stringify(steps));
    }
    const other = (n + 1 + pick(3)) % 4;
    run.setTolerance(other);
    run.replay(steps);
    check(snapshot(run) === snapshot(fresh(key, other, steps)),
      "random key " + seed + ": tolerance " + n + " changed to " + other + " is the fresh run at " + other);
  }
}

theRightTaxon();
answeredTwiceCountsOnce();
toleranceZeroIsTheRunAsBefore();
randomRuns();
console.log(checks + " checks, " + failures + " failed");
process.exit(failures ? 1 : 0);
