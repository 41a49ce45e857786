// The identification run of a key published as a web page. It holds every
// link's state and every record's answer in typed arrays, and computes
// Start, an answer, Skip, Clear, the counts and the best question by either
// rule with exactly the effect the desktop program's run engine has on the
// key file. Plain script, no libraries; it runs in any browser and in node.
"use strict";

(function (root) {

// The best-question rules: "spread" (most examples with open links, then
// the smallest spread), "fewest" (fewest solutions left on average) and
// "ahead" (fewest-left played ahead, lookAhead below).
const FEWEST_TOLERANCE = 1e-9;
const INDISTINCT_MESSAGE = "The remaining solutions cannot be told apart by the questions left";

// Ranks of the distinct values of `values`, in ascending order of value.
function ranks(values) {
  const distinct = Array.from(new Set(values)).sort((a, b) => a - b);
  const rankOf = new Map();
  distinct.forEach((v, i) => rankOf.set(v, i));
  return { distinct, rankOf };
}

// A stable counting sort of `items` by keys[item] in [0, count).
function countingSort(items, keys, count) {
  const start = new Int32Array(count + 1);
  for (let i = 0; i < items.length; ++i) ++start[keys[items[i]] + 1];
  for (let k = 0; k < count; ++k) start[k + 1] += start[k];
  const next = start.slice(0, count);
  const out = new Int32Array(items.length);
  for (let i = 0; i < items.length; ++i) out[next[keys[items[i]]]++] = items[i];
  return out;
}

class Run {
  // key: { info: {recno, question, title}, links: {qst, sub, sol} } with the
  // links in record order.
  constructor(key) {
    const info = key.info;
    const ni = info.recno.length;
    this.infoRecno = Float64Array.from(info.recno);
    this.infoQuestion = Uint8Array.from(info.question);
    this.infoTitle = info.title;
    this.answ1 = new Float64Array(ni);
    this.answ2 = new Float64Array(ni);
    this.infoOf = new Map();
    for (let k = 0; k < ni; ++k) if (!this.infoOf.has(info.recno[k])) this.infoOf.set(info.recno[k], k);

    const qst = key.links.qst, sub = key.links.sub, sol = key.links.sol;
    const nl = qst.length;
    this.tof = new Uint8Array(nl);

    // Groups: the (question, example) pairs, ordered by question, then example.
    const q = ranks(qst), s = ranks(sub);
    const qRank = new Int32Array(nl), sRank = new Int32Array(nl);
    for (let i = 0; i < nl; ++i) { qRank[i] = q.rankOf.get(qst[i]); sRank[i] = s.rankOf.get(sub[i]); }
    const all = new Int32Array(nl);
    for (let i = 0; i < nl; ++i) all[i] = i;
    const bySub = countingSort(all, sRank, s.distinct.length);
    const order = countingSort(bySub, qRank, q.distinct.length);
    this.linkGroup = new Int32Array(nl);
    const groupQst = [], groupSub = [], groupStart = [];
    for (let j = 0; j < nl; ++j) {
      const i = order[j];
      const g = groupQst.length - 1;
      if (g < 0 || groupQst[g] !== qst[i] || groupSub[g] !== sub[i]) {
        groupQst.push(qst[i]); groupSub.push(sub[i]); groupStart.push(j);
      }
      this.linkGroup[i] = groupQst.length - 1;
    }
    groupStart.push(nl);
    this.groupQst = Float64Array.from(groupQst);
    this.groupSub = Float64Array.from(groupSub);
    this.groupStart = Int32Array.from(groupStart);
    this.groupLinks = order;
    const ng = groupQst.length;
    this.open = new Int32Array(ng);

    // Question values with their group ranges; the questions of info among
    // them are the candidates of the best question, in record order.
    this.questionGroups = new Map();
    this.candidates = [];
    for (let g = 0; g < ng;) {
      let e = g;
      while (e < ng && groupQst[e] === groupQst[g]) ++e;
      this.questionGroups.set(groupQst[g], [g, e]);
      const k = this.infoOf.get(groupQst[g]);
      if (k !== undefined && this.infoQuestion[k]) this.candidates.push({ recno: groupQst[g], info: k, first: g, last: e });
      g = e;
    }

    this.indexSolutions(info, sol, all);
    this.start();
  }

  // Solutions (values of link.sol), numbered as first met: each one's
  // links, its true and false links counted, its info row and back, and
  // its mismatches.
  indexSolutions(info, sol, all) {
    const nl = sol.length, ni = info.recno.length;
    const solIds = new Map();
    this.linkSol = new Int32Array(nl);
    for (let i = 0; i < nl; ++i) {
      let id = solIds.get(sol[i]);
      if (id === undefined) { id = solIds.size; solIds.set(sol[i], id); }
      this.linkSol[i] = id;
    }
    const ns = solIds.size;
    this.solStart = new Int32Array(ns + 1);
    for (let i = 0; i < nl; ++i) ++this.solStart[this.linkSol[i] + 1];
    for (let k = 0; k < ns; ++k) this.solStart[k + 1] += this.solStart[k];
    this.solLinks = countingSort(all, this.linkSol, ns);
    this.true_ = new Int32Array(ns);
    this.false_ = new Int32Array(ns);
    this.infoSol = new Int32Array(ni).fill(-1);
    this.solInfo = new Int32Array(ns).fill(-1);
    for (let k = 0; k < ni; ++k) {
      const id = solIds.get(info.recno[k]);
      if (id !== undefined) { this.infoSol[k] = id; this.solInfo[id] = k; }
    }
    this.inTmp1 = new Uint32Array(ns);
    this.inTmp2 = new Uint32Array(ns);
    this.stamp = 0;
    this.scratch = new Int32Array(ns);
    // Tolerance: a solution is eliminated only by more than this many
    // mismatches (answered questions it is described for without the
    // answer). Its mismatches are counted whatever the tolerance, each
    // question once (countedOn: per question answered, the solutions that
    // lacked one of its answers).
    this.tolerance = 0;
    this.mismatch = new Int32Array(ns);
    this.countedOn = new Map();
  }

  // A whole number >= 0; the steps must be replayed for it to take effect.
  setTolerance(n) {
    if (!Number.isInteger(n) || n < 0) throw new RangeError("a tolerance is a whole number of 0 or more: " + n);
    this.tolerance = n;
  }

  // The mismatches of the solution that info row k names (0 if none).
  mismatches(k) {
    const s = this.infoSol[k];
    return s < 0 ? 0 : this.mismatch[s];
  }

  isQuestion(rn) {
    const k = this.infoOf.get(rn);
    return k !== undefined && this.infoQuestion[k] === 1;
  }

  setState(link, tof) {
    const old = this.tof[link];
    if (old === tof) return;
    const g = this.linkGroup[link], s = this.linkSol[link];
    if (old === 0) --this.open[g];
    else if (old === 1) --this.true_[s];
    else if (old === 2) --this.false_[s];
    if (tof === 0) ++this.open[g];
    else if (tof === 1) ++this.true_[s];
    else if (tof === 2) ++this.false_[s];
    this.tof[link] = tof;
  }

  // Forgets every answer and every link state.
  start() {
    this.answ1.fill(0);
    this.answ2.fill(0);
    this.tof.fill(0);
    for (let g = 0; g < this.open.length; ++g) this.open[g] = this.groupStart[g + 1] - this.groupStart[g];
    this.true_.fill(0);
    this.false_.fill(0);
    this.mismatch.fill(0);
    this.countedOn.clear();
  }

  groupsOf(rn) { return this.questionGroups.get(rn) || [0, 0]; }

  // Answers question qrn with example srn; false (and nothing changes) when
  // qrn is not a question.
  markDB(qrn, srn) {
    const qInfo = this.infoOf.get(qrn);
    if (qInfo === undefined || !this.infoQuestion[qInfo]) return false;
    if (++this.stamp > 0xfffffff0) { this.inTmp1.fill(0); this.inTmp2.fill(0); this.stamp = 1; }
    const stamp = this.stamp;
    const [first, last] = this.groupsOf(qrn);
    const gs = this.groupStart, gl = this.groupLinks, ls = this.linkSol;
    // The solutions that show example srn for the question.
    for (let g = first; g < last; ++g) {
      if (this.groupSub[g] !== srn) continue;
      for (let j = gs[g]; j < gs[g + 1]; ++j) this.inTmp1[ls[gl[j]]] = stamp;
    }
    // The solutions described for the question, none of them with srn...
    let n = 0;
    for (let g = first; g < last; ++g) {
      for (let j = gs[g]; j < gs[g + 1]; ++j) {
        const s = ls[gl[j]];
        if (this.inTmp1[s] === stamp || this.inTmp2[s] === stamp) continue;
        this.inTmp2[s] = stamp;
        this.scratch[n++] = s;
      }
    }
    this.countMismatches(qrn, n);
    if (this.tolerance > 0) this.falseOnQuestion(first, last, stamp);
    // ...are false on all their links (with a tolerance, those with more
    // mismatches than it allows).
    const tof = this.tof, open = this.open, lg = this.linkGroup, sl = this.solLinks;
    for (let x = 0; x < n; ++x) {
      const s = this.scratch[x];
      if (this.mismatch[s] <= this.tolerance) continue;
      const first = this.solStart[s], last = this.solStart[s + 1];
      if (this.false_[s] === last - first) continue;
      // setState(l, 2) for each of its links, its counts kept once.
      let wasTrue = 0;
      for (let j = first; j < last; ++j) {
        const l = sl[j];
        const old = tof[l];
        if (old === 0) --open[lg[l]];
        else if (old === 1) ++wasTrue;
        tof[l] = 2;
      }
      this.true_[s] -= wasTrue;
      this.false_[s] = last - first;
    }
    // The question's open links of the solutions that show srn become true.
    for (let g = first; g < last; ++g) {
      for (let j = gs[g]; j < gs[g + 1]; ++j) {
        const l = gl[j];
        if (this.tof[l] === 0 && this.inTmp1[ls[l]] === stamp) this.setState(l, 1);
      }
    }
    this.solutionStates();
    this.answ1[qInfo] = srn;
    return true;
  }

  // The first n solutions of scratch (described for question qrn, none with
  // the answer) lacked an answer to it: one more mismatch each, unless an
  // earlier answer to it counted already.
  countMismatches(qrn, n) {
    let counted = this.countedOn.get(qrn);
    if (!counted) { counted = new Uint8Array(this.mismatch.length); this.countedOn.set(qrn, counted); }
    for (let x = 0; x < n; ++x) {
      const s = this.scratch[x];
      if (counted[s]) continue;
      counted[s] = 1;
      ++this.mismatch[s];
    }
  }

  // With a tolerance: the links on the question (groups [first, last)) of
  // the solutions without the answer (inTmp2) that it still keeps become
  // false; they disagree, and the question is no longer open for them.
  falseOnQuestion(first, last, stamp) {
    const gs = this.groupStart, gl = this.groupLinks, ls = this.linkSol;
    for (let j = gs[first]; j < gs[last]; ++j) {
      const l = gl[j], s = ls[l];
      if (this.inTmp2[s] === stamp && this.mismatch[s] <= this.tolerance) this.setState(l, 2);
    }
  }

  // Every record named as a solution by a true link gets 1, by a false link
  // 2 (false wins); the others keep their answer. With a tolerance, more
  // mismatches than it allows give 2, a record already 2 stays 2, else a
  // true link gives 1.
  solutionStates() {
    const n = this.tolerance;
    for (let k = 0; k < this.answ1.length; ++k) {
      const s = this.infoSol[k];
      if (s < 0) continue;
      if (n === 0) {
        if (this.true_[s] > 0) this.answ1[k] = 1;
        if (this.false_[s] > 0) this.answ1[k] = 2;
      } else if (this.mismatch[s] > n) {
        this.answ1[k] = 2;
      } else if (this.answ1[k] !== 2 && this.true_[s] > 0) {
        this.answ1[k] = 1;
      }
    }
  }

  setQuestionLinks(rn, tof) {
    const [first, last] = this.groupsOf(rn);
    for (let j = this.groupStart[first]; j < this.groupStart[last]; ++j) this.setState(this.groupLinks[j], tof);
  }

  // Skip: the question's links no longer count for the best question.
  doSkip(rn) { this.setQuestionLinks(rn, 3); }
  // Clear: the question's links are open again.
  doClear(rn) { this.setQuestionLinks(rn, 0); }

  // Solutions still possible and questions not answered.
  counts() {
    let solutions = 0, questions = 0;
    for (let k = 0; k < this.answ1.length; ++k) {
      if (!this.infoQuestion[k] && this.answ1[k] < 2) ++solutions;
      if (this.infoQuestion[k] && this.answ1[k] === 0) ++questions;
    }
    return { solutions, questions };
  }

  // Whether record k is a solution still possible.
  possible(k) { return !this.infoQuestion[k] && this.answ1[k] < 2; }

  // One step of a run: { op: "answer", q, e }, { op: "skip", q } or
  // { op: "clear", q }; false when it does not apply (not a question).
  apply(step) {
    if (!this.isQuestion(step.q)) return false;
    if (step.op === "answer") return this.markDB(step.q, step.e);
    if (step.op === "skip") this.doSkip(step.q);
    else if (step.op === "clear") this.doClear(step.q);
    else return false;
    return true;
  }

  // Start, then the steps in order: the run that had exactly these steps.
  // Undo, redo, forgetting an answer and a change of the tolerance are
  // replays of the steps left.
  replay(steps) {
    this.start();
    for (const step of steps) this.apply(step);
  }

  // The questions that some answer would still narrow down: among the
  // solutions still possible with open links on the question, some example
  // is shown by fewer than all of them. The others are of no use now. It
  // goes over the open links of the solutions still possible only, as the
  // fewest-left rule does.
  narrowing() {
    const ng = this.groupQst.length, nc = this.candidates.length, ns = this.solInfo.length;
    if (!this.narrow) {
      const candOf = new Int32Array(ng).fill(-1);
      this.candidates.forEach((c, i) => { for (let g = c.first; g < c.last; ++g) candOf[g] = i; });
      this.narrow = { candOf, groupC: new Int32Array(ng), groupMark: new Int32Array(ng), candD: new Int32Array(nc), candMark: new Int32Array(nc) };
    }
    const { candOf, groupC, groupMark, candD, candMark } = this.narrow;
    groupC.fill(0); groupMark.fill(-1); candD.fill(0); candMark.fill(-1);
    const tof = this.tof, lg = this.linkGroup, sl = this.solLinks;
    for (let s = 0; s < ns; ++s) {
      const k = this.solInfo[s];
      if (k < 0 || this.infoQuestion[k] || this.answ1[k] >= 2) continue;
      for (let j = this.solStart[s], last = this.solStart[s + 1]; j < last; ++j) {
        const l = sl[j];
        if (tof[l] !== 0) continue;
        const g = lg[l], c = candOf[g];
        if (c < 0 || groupMark[g] === s) continue;
        groupMark[g] = s;
        ++groupC[g];
        if (candMark[c] !== s) { candMark[c] = s; ++candD[c]; }
      }
    }
    const out = new Set();
    this.candidates.forEach((c, i) => {
      for (let g = c.first; g < c.last; ++g) if (groupC[g] > 0 && groupC[g] < candD[i]) { out.add(c.recno); return; }
    });
    return out;
  }

  // { question: recno or null, title, indistinct }.
  best(rule) {
    if (rule === "ahead") return this.bestAhead();
    return rule === "fewest" ? this.bestFewest() : this.bestSpread();
  }

  // The look-ahead rule (lookAhead below) over the open links of solutions
  // still possible on questions and the questions answered.
  bestAhead() {
    const links = [];
    for (const c of this.candidates) {
      for (let g = c.first; g < c.last; ++g) {
        if (this.open[g] === 0) continue;
        for (let j = this.groupStart[g]; j < this.groupStart[g + 1]; ++j) {
          const l = this.groupLinks[j];
          if (this.tof[l] !== 0) continue;
          const k = this.solInfo[this.linkSol[l]];
          if (k < 0 || !this.possible(k)) continue;
          links.push({ qst: c.recno, sub: this.groupSub[g], sol: this.infoRecno[k] });
        }
      }
    }
    const n = this.counts().solutions;
    const asked = [];
    for (let k = 0; k < this.answ1.length; ++k) if (this.infoQuestion[k] && this.answ1[k] !== 0) asked.push(this.infoRecno[k]);
    const q = lookAhead(links, n, asked);
    if (q === null) return { question: null, title: "", indistinct: n >= 2 };
    return { question: q, title: this.infoTitle[this.infoOf.get(q)], indistinct: false };
  }

  // Most examples with open links (xq), then the smallest population
  // standard deviation of their counts (sq), then the smaller record number.
  bestSpread() {
    let best = null, bestXq = 0, bestSq = 0;
    for (const c of this.candidates) {
      let n = 0, sum = 0, sumSq = 0;
      for (let g = c.first; g < c.last; ++g) {
        const x = this.open[g];
        if (x === 0) continue;
        n += 1; sum += x; sumSq += x * x;
      }
      if (n === 0) continue;
      let v = (n * sumSq - sum * sum) / (n * n);
      if (v < 0) v = 0;
      const sq = Math.sqrt(v);
      if (best === null || n > bestXq || (n === bestXq && sq < bestSq)) { best = c; bestXq = n; bestSq = sq; }
    }
    if (best === null) return { question: null, title: "", indistinct: false };
    return { question: best.recno, title: this.infoTitle[best.info], indistinct: false };
  }

  // With n solutions still possible, for a question with open links: d, the
  // solutions with open links on it; for each of its examples, c its open
  // links and w the sum over them of 1/m, m being that link's solution's
  // open links on the question. It leaves on average
  //   ( sum w * (c + n - d) + (n - d) * n ) / n
  // solutions. It qualifies when some example has c < d. The smallest value
  // wins; ties go to the larger d, then the smaller record number. Only open
  // links of solutions still possible count, a repeated link once.
  bestFewest() {
    const n = this.counts().solutions;
    const nd = n;
    const ng = this.groupQst.length, nc = this.candidates.length, ns = this.solInfo.length;
    if (!this.groupCand) {
      // Each group's candidate, -1 for a group of no question.
      this.groupCand = new Int32Array(ng).fill(-1);
      this.candidates.forEach((c, i) => { for (let g = c.first; g < c.last; ++g) this.groupCand[g] = i; });
      this.groupW = new Float64Array(ng);
      this.groupC = new Int32Array(ng);
      this.groupMark = new Int32Array(ng).fill(-1);
      this.candD = new Int32Array(nc);
      this.candM = new Int32Array(nc);
      this.candMark = new Int32Array(nc).fill(-1);
    }
    const { groupCand, groupW, groupC, groupMark, candD, candM, candMark } = this;
    groupW.fill(0); groupC.fill(0); groupMark.fill(-1); candD.fill(0); candMark.fill(-1);
    const tof = this.tof, lg = this.linkGroup;
    let best = null;
    if (n > 0) {
      // Per solution still possible, over its open links on questions: m
      // (its examples on each question, a repeated link once), then its share
      // 1/m on each of those examples, and one more solution covered on
      // the question.
      for (let s = 0; s < ns; ++s) {
        const k = this.solInfo[s];
        if (k < 0 || this.infoQuestion[k] || this.answ1[k] >= 2) continue;
        const first = this.solStart[s], last = this.solStart[s + 1];
        for (let j = first; j < last; ++j) {
          const l = this.solLinks[j];
          if (tof[l] !== 0) continue;
          const g = lg[l], c = groupCand[g];
          if (c < 0 || groupMark[g] === s) continue;
          groupMark[g] = s;
          if (candMark[c] !== s) { candMark[c] = s; candM[c] = 0; ++candD[c]; }
          ++candM[c];
        }
        for (let j = first; j < last; ++j) {
          const l = this.solLinks[j];
          if (tof[l] !== 0) continue;
          const g = lg[l], c = groupCand[g];
          if (c < 0 || groupMark[g] !== s) continue;
          groupMark[g] = -2 - s;  // counted
          groupW[g] += 1.0 / candM[c];
          ++groupC[g];
        }
      }
      for (let i = 0; i < nc; ++i) {
        const d = candD[i];
        if (d === 0) continue;
        const c = this.candidates[i];
        const stay = nd - d;
        let sum = stay * nd;
        let removesSomeone = false;
        for (let g = c.first; g < c.last; ++g) {
          const count = groupC[g];
          if (count === 0) continue;
          if (count < d) removesSomeone = true;
          sum += groupW[g] * (count + stay);
        }
        if (!removesSomeone) continue;
        const cand = { question: c.recno, info: c.info, sum, covered: d };
        if (best === null || better(cand, best)) best = cand;
      }
    }
    if (best === null) return { question: null, title: "", indistinct: n >= 2 };
    return { question: best.question, title: this.infoTitle[best.info], indistinct: false };
  }
}

function nearlyEqual(a, b) {
  return Math.abs(a - b) <= FEWEST_TOLERANCE * Math.max(1, Math.abs(a), Math.abs(b));
}

function better(a, b) {
  if (!nearlyEqual(a.sum, b.sum)) return a.sum < b.sum;
  if (a.covered !== b.covered) return a.covered > b.covered;
  return a.question < b.question;
}

// The look-ahead rule, a rollout of fewest-left, step for step as the
// desktop program computes it (run/look_ahead.cpp): the questions ranked by
// fewest-left (value, then more solutions covered, then record number), the
// ones not asked the candidates (all of them up to 32 solutions, else the
// first 10); for each, every solution still possible played as the
// specimen, answering each of its examples with equal probability (none:
// skipped), the run going on with fewest-left's own choices until one
// solution is left (weight 1) or nothing narrows the set (weight 0.3); the
// score the mean of weight x (1 + further questions). The lowest score wins
// (ties to the earlier candidate) when at most 0.97 times the first
// candidate's. Values of (specimen, set, asked questions that still narrow
// it) are remembered; the work is bounded, and a candidate not scored within
// the bound is dropped with the ones after it. links: [{qst, sub, sol}],
// n: solutions still possible, asked: question record numbers. Returns the
// question's record number, or null.
function lookAhead(links, n, asked, limits) {
  const maxVisits = limits ? limits.linkVisits : 500000, maxSteps = limits ? limits.steps : 10000;
  if (links.length === 0 || n <= 0) return null;
  // By question, then example (the run hands them so); a solution once per
  // question and example.
  const byPair = (a, b) => a.qst - b.qst || a.sub - b.sub;
  let ordered = true;
  for (let i = 1; i < links.length && ordered; ++i) ordered = byPair(links[i - 1], links[i]) <= 0;
  const sorted = ordered ? links : links.slice().sort(byPair);
  const ls = [], seenInPair = new Map();
  let pair = -1;
  for (let i = 0; i < sorted.length; ++i) {
    const l = sorted[i];
    if (i === 0 || byPair(sorted[i - 1], l) !== 0) ++pair;
    if (seenInPair.get(l.sol) === pair) continue;
    seenInPair.set(l.sol, pair);
    ls.push(l);
  }
  const sols = Array.from(new Set(ls.map((l) => l.sol))).sort((a, b) => a - b);
  const solIndex = new Map();
  sols.forEach((v, i) => solIndex.set(v, i));
  const N = Math.max(n, sols.length), W = (N + 31) >>> 5;
  const qRecno = [], slotStart = [], described = [], linked = [];
  const linkSol = new Int32Array(ls.length), linkSlot = new Int32Array(ls.length), linkQ = new Int32Array(ls.length);
  const setBit = (b, i) => { b[i >>> 5] |= (1 << (i & 31)); };
  const hasBit = (b, i) => (b[i >>> 5] >>> (i & 31)) & 1;
  for (let i = 0; i < ls.length; ++i) {
    const newQ = i === 0 || ls[i].qst !== ls[i - 1].qst;
    if (newQ) { qRecno.push(ls[i].qst); slotStart.push(linked.length); described.push(new Uint32Array(W)); }
    if (newQ || ls[i].sub !== ls[i - 1].sub) linked.push(new Uint32Array(W));
    linkSol[i] = solIndex.get(ls[i].sol);
    linkSlot[i] = linked.length - 1;
    linkQ[i] = qRecno.length - 1;
    setBit(linked[linked.length - 1], linkSol[i]);
    setBit(described[described.length - 1], linkSol[i]);
  }
  slotStart.push(linked.length);
  // m per (question, solution), and each solution's entries by question, then slot.
  const m = new Int32Array(N), linkM = new Int32Array(ls.length), entryStart = new Int32Array(N + 1);
  for (let i = 0; i < ls.length;) {
    let j = i;
    while (j < ls.length && ls[j].qst === ls[i].qst) ++m[linkSol[j++]];
    for (let k = i; k < j; ++k) linkM[k] = m[linkSol[k]];
    for (let k = i; k < j; ++k) m[linkSol[k]] = 0;
    for (let k = i; k < j; ++k) ++entryStart[linkSol[k] + 1];
    i = j;
  }
  for (let s = 0; s < N; ++s) entryStart[s + 1] += entryStart[s];
  const fill = entryStart.slice();
  const entQ = new Int32Array(ls.length), entSlot = new Int32Array(ls.length), entM = new Int32Array(ls.length);
  for (let i = 0; i < ls.length; ++i) {
    const e = fill[linkSol[i]]++;
    entQ[e] = linkQ[i]; entSlot[e] = linkSlot[i]; entM[e] = linkM[i];
  }
  const askedFlag = new Uint8Array(qRecno.length);
  const qIndex = new Map();
  qRecno.forEach((v, i) => qIndex.set(v, i));
  for (const a of asked) if (qIndex.has(a)) askedFlag[qIndex.get(a)] = 1;

  const popcount = (b) => {
    let c = 0;
    for (let i = 0; i < b.length; ++i) { let x = b[i] >>> 0; while (x) { x &= x - 1; ++c; } }
    return c;
  };
  const count = new Int32Array(linked.length), weight = new Float64Array(linked.length);
  const covered = new Int32Array(qRecno.length);
  const BOUND = {};
  let visits = 0, steps = 0;
  const clear = (touched) => {
    for (const q of touched) {
      covered[q] = 0;
      for (let slot = slotStart[q]; slot < slotStart[q + 1]; ++slot) { count[slot] = 0; weight[slot] = 0; }
    }
  };
  const rank = (set, countWork) => {
    const nn = popcount(set);
    const touched = [];
    for (let s = 0; s < N; ++s) {
      if (!hasBit(set, s)) continue;
      const first = entryStart[s], last = entryStart[s + 1];
      if (countWork) visits += last - first;
      for (let i = first; i < last; ++i) {
        if (i === first || entQ[i - 1] !== entQ[i]) { if (covered[entQ[i]]++ === 0) touched.push(entQ[i]); }
        ++count[entSlot[i]];
        weight[entSlot[i]] += 1.0 / entM[i];
      }
    }
    if (countWork && visits > maxVisits) { clear(touched); throw BOUND; }
    touched.sort((a, b) => a - b);
    const out = [];
    for (const q of touched) {
      const d = covered[q];
      const stay = nn - d;
      let sum = stay * nn, narrows = false;
      for (let slot = slotStart[q]; slot < slotStart[q + 1]; ++slot) {
        const c = count[slot];
        if (c === 0) continue;
        if (c < d) narrows = true;
        sum += weight[slot] * (c + stay);
      }
      if (narrows) out.push({ question: q, value: Math.round((sum / nn) * 1e9), covered: d });
    }
    clear(touched);
    out.sort((a, b) => a.value - b.value || b.covered - a.covered || a.question - b.question);
    return out;
  };
  const setIds = new Map(), sets = [], rankings = [], sizes = [], rankedSets = [];
  const setOf = (set, countWork) => {
    const key = set.join(",");
    let id = setIds.get(key);
    if (id === undefined) {
      id = sets.length;
      setIds.set(key, id);
      sets.push(set);
      sizes.push(popcount(set));
      const ranked = rank(set, countWork);
      rankings.push(ranked);
      rankedSets.push(new Set(ranked.map((r) => r.question)));
    }
    return id;
  };
  const memo = new Map();
  const insertSorted = (list, q) => {
    const out = list.slice();
    let i = 0;
    while (i < out.length && out[i] <= q) ++i;
    out.splice(i, 0, q);
    return out;
  };
  let answer = null;
  const further = (s, set, askedNow) => {
    if (sizes[set] === 1) return [1.0, 0.0];
    const ranked = rankings[set], inRanking = rankedSets[set];
    const matter = askedNow.filter((a) => inRanking.has(a));
    const key = s + ":" + set + ":" + matter.join(",");
    const known = memo.get(key);
    if (known !== undefined) return known;
    if (++steps > maxSteps) throw BOUND;
    let value = [0.3, 0.0];
    for (const r of ranked) {
      if (matter.includes(r.question)) continue;
      const [w, wk] = answer(s, set, r.question, insertSorted(matter, r.question));
      value = [w, wk + w];
      break;
    }
    memo.set(key, value);
    return value;
  };
  answer = (s, set, q, askedNow) => {
    const slots = [];
    for (let i = entryStart[s]; i < entryStart[s + 1]; ++i) if (entQ[i] === q) slots.push(entSlot[i]);
    if (slots.length === 0) return further(s, set, askedNow);
    let w = 0, wk = 0;
    const members = sets[set], desc = described[q];
    for (const slot of slots) {
      const lk = linked[slot], left = new Uint32Array(W);
      for (let i = 0; i < W; ++i) left[i] = members[i] & (lk[i] | ~desc[i]);
      const [wi, wki] = further(s, setOf(left, true), askedNow);
      w += wi; wk += wki;
    }
    return [w / slots.length, wk / slots.length];
  };
  const score = (set, q, askedNow) => {
    const after = insertSorted(askedNow, q);
    let total = 0;
    const members = sets[set];
    for (let s = 0; s < N; ++s) {
      if (!hasBit(members, s)) continue;
      const [w, wk] = answer(s, set, q, after);
      total += w + wk;
    }
    return total / sizes[set];
  };

  const all = new Uint32Array(W);
  for (let s = 0; s < N; ++s) setBit(all, s);
  const root = setOf(all, false);
  let candidates = rankings[root].filter((r) => !askedFlag[r.question]).map((r) => r.question);
  const askedList = [];
  for (let q = 0; q < qRecno.length; ++q) if (askedFlag[q]) askedList.push(q);
  if (candidates.length === 0) return null;
  if (N > 32 && candidates.length > 10) candidates = candidates.slice(0, 10);
  if (candidates.length === 1) return qRecno[candidates[0]];
  const scores = [];
  try {
    for (const q of candidates) scores.push(score(root, q, askedList));
  } catch (e) {
    if (e !== BOUND) throw e;
  }
  if (scores.length === 0) return qRecno[candidates[0]];
  let best = 0;
  for (let i = 1; i < scores.length; ++i) if (scores[i] < scores[best] && !nearlyEqual(scores[i], scores[best])) best = i;
  return qRecno[candidates[scores[best] <= 0.97 * scores[0] ? best : 0]];
}

root.TarselRun = Run;
root.TarselLookAhead = lookAhead;
root.TARSEL_INDISTINCT = INDISTINCT_MESSAGE;
if (typeof module !== "undefined") module.exports = { Run, INDISTINCT_MESSAGE, lookAhead };

})(typeof window !== "undefined" ? window : globalThis);
