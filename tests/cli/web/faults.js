// The faults a field user met on the exported page, each driven through the
// page's own controls with real key presses, clicks and taps in headless
// Chromium, and shown mended; with the accessibility tree checked (every
// control named, the focus on the new question after each step).
//
//   node faults.js LONG_SITE SAMPLE_SITE [SHOTS_DIR]
//
// LONG_SITE is the export of a key with a 40-example question "Count" and
// 506 solutions, exported with --lang de-CH --credits C --licence L;
// SAMPLE_SITE the sample key's (pictures, a branch). With SHOTS_DIR the
// screenshots of a run, the question list filtered, a solution's page and
// an enlarged picture are written there, at desktop and phone sizes.
// Prints each failed check and exits 1 if any failed.
"use strict";
const { Browser } = require("./cdp.js");
const http = require("http");
const fs = require("fs");
const path = require("path");

const [longSite, sampleSite, shots] = process.argv.slice(2);
let failures = 0, checks = 0;
function check(ok, what) {
  ++checks;
  if (!ok) { ++failures; console.log("FAILED: " + what); }
}
const url = (site, rest = "") => "file://" + path.join(site, "index.html") + rest;
const text = (p, sel) => p.eval(`(document.querySelector(${JSON.stringify(sel)}) || {}).textContent`);
const solCount = async (p) => Number((await text(p, "#sol-count")).replace(/\D+/g, ""));
const hash = (p) => p.eval("location.hash");
const title = (p) => text(p, "#question-title");
const focused = (p) => p.eval("document.activeElement && document.activeElement.id");

// Puts the question whose title starts with `name` on display from the
// question list: filter box, Down into the list, Enter.
async function chooseQuestion(p, name) {
  await p.eval("document.getElementById('questions-panel').open = true");
  await p.click("#question-filter");
  await p.eval("document.getElementById('question-filter').select()");
  await p.type(name);
  await p.key("ArrowDown");
  await p.key("Enter");
}

async function typingEveryExample(p) {
  await p.goto(url(longSite));
  await chooseQuestion(p, "Count");
  check(await title(p) === "Count", "the question list put Count on display: " + await title(p));
  const full = await solCount(p);
  check(await focused(p) === "question-title", "the focus is on the question shown");
  // "2" could be the start of 27: nothing is answered until it cannot be.
  await p.key("2");
  check(await solCount(p) === full && await title(p) === "Count", "2 on a 40-example question waits for more");
  check(/2/.test(await text(p, "#typed")), "the typed digit is shown");
  await p.key("7");
  const e27 = await p.eval("TARSEL_KEY.examples.recno[TARSEL_KEY.examples.text.indexOf('e27')]");
  check((await hash(p)).endsWith("." + e27.toString(36)), "2 7 answers the 27th example: " + await hash(p));
  await p.key("z", { ctrl: true });
  check(await solCount(p) === full, "Ctrl+Z takes the answer back");
  // Two letters for every example past 26: B A is the 27th, A B the 2nd.
  await chooseQuestion(p, "Count");
  await p.key("b");
  check(await solCount(p) === full, "one letter of two answers nothing");
  await p.key("a");
  check((await hash(p)).endsWith("." + e27.toString(36)), "B A answers the 27th example");
  await p.key("z", { ctrl: true });
  await chooseQuestion(p, "Count");
  await p.key("3"); await p.key("Enter");
  const e3 = await p.eval("TARSEL_KEY.examples.recno[TARSEL_KEY.examples.text.indexOf('e3')]");
  check((await hash(p)).endsWith("." + e3.toString(36)), "3 and Enter answers the 3rd example");
  await p.key("z", { ctrl: true });
  // Every label the page shows is the one that answers.
  const labels = await p.eval(`(() => { const out = []; document.getElementById('questions-panel').open = true;
    document.getElementById('q-' + TARSEL_KEY.info.recno[TARSEL_KEY.info.title.indexOf('Count')]).click();
    for (const b of document.querySelectorAll('#examples .pick')) out.push(b.querySelector('.letter').textContent);
    return out; })()`);
  check(labels.length === 40 && new Set(labels).size === 40 && labels.every((l) => /^[A-Z]{2}$/.test(l)),
    "40 examples get 40 different two-letter labels: " + labels.join(" "));
  await p.type(labels[39].toLowerCase());
  const e40 = await p.eval("TARSEL_KEY.examples.recno[TARSEL_KEY.examples.text.indexOf('e40')]");
  check((await hash(p)).endsWith("." + e40.toString(36)), "the 40th label answers the 40th example");
}

async function questionListMovesWithoutSwitching(p) {
  await p.goto(url(longSite));
  const shown = await title(p);
  await p.eval("document.getElementById('question-list').focus()");
  for (let i = 0; i < 4; ++i) await p.key("ArrowDown");
  check(await title(p) === shown, "Down four times in the question list leaves the question on display");
  const active = await p.eval("document.getElementById(document.getElementById('question-list').getAttribute('aria-activedescendant')).querySelector('.title').textContent");
  const fourth = await p.eval("[...document.querySelectorAll('#question-list li')][3].querySelector('.title').textContent");
  check(active === fourth, "the highlight moved to the fourth question: " + active);
  await p.key("Enter");
  check(await title(p) === fourth, "Enter puts the highlighted question on display");
  // The filter box over titles.
  await p.click("#question-filter");
  await p.type("col");
  const visible = await p.eval("[...document.querySelectorAll('#question-list li')].filter((li) => !li.hidden).map((li) => li.querySelector('.title').textContent)");
  check(visible.length === 1 && visible[0] === "Colour", "the filter leaves Colour alone: " + visible.join(","));
  // The states: answered with what, skipped, of no use, examples counted.
  await p.eval("document.getElementById('question-filter').value = ''; document.getElementById('question-filter').dispatchEvent(new Event('input'))");
  await chooseQuestion(p, "Colour");
  await p.key("a");
  await chooseQuestion(p, "Size");
  await p.key(".");
  const states = await p.eval("Object.fromEntries([...document.querySelectorAll('#question-list li')].map((li) => [li.querySelector('.title').textContent, li.querySelector('.detail').textContent]))");
  check(/^answered: blue · 3 examples/.test(states.Colour), "Colour reads answered: blue (its first example), 3 examples: " + states.Colour);
  check(/^skipped · 2 examples/.test(states.Size), "Size reads skipped: " + states.Size);
  check(/of no use now/.test(states.Shade), "Shade, the same for every solution, reads of no use: " + states.Shade);
  // A long example list has a filter box.
  await chooseQuestion(p, "Count");
  check(await p.eval("!document.getElementById('example-filter-box').hidden"), "40 examples get a filter box");
  await p.click("#example-filter");
  await p.type("e4");
  const shownExamples = await p.eval("[...document.querySelectorAll('#examples li')].filter((li) => !li.hidden).length");
  check(shownExamples === 2, "the example filter e4 leaves e4 and e40: " + shownExamples);
}

async function theRunIsKept(p, browser) {
  await p.goto(url(longSite));
  await chooseQuestion(p, "Colour");
  await p.key("a");
  const run = await hash(p), left = await solCount(p);
  check(/^#run=f\.[0-9a-z]+$/.test(run), "the address holds the run: " + run);
  // Home starts again, and Undo brings the run back.
  await p.eval("document.getElementById('question-title').focus()");
  await p.key("Home");
  check(await hash(p) === "#run=f" && await solCount(p) === 506, "Home starts again");
  check(/Undo/.test(await text(p, "#message")), "the message says Undo brings it back: " + await text(p, "#message"));
  await p.key("z", { ctrl: true });
  check(await hash(p) === run && await solCount(p) === left, "Ctrl+Z after Home gives the run back");
  await p.click("#restart");
  check(await solCount(p) === 506, "Start again starts again");
  await p.click("#undo");
  check(await hash(p) === run, "Undo after Start again gives the run back");
  // A reload, Back and a link give the same run.
  await p.reload();
  check(await hash(p) === run && await solCount(p) === left, "a reload keeps the run");
  check(!(await p.eval("document.getElementById('redo').disabled")), "a reload keeps Redo too");
  await p.goto("about:blank");
  await p.back();
  check(await hash(p) === run && await solCount(p) === left, "Back to the page gives the same run");
  const other = await browser.newPage();
  await other.goto(url(longSite, run));
  check(await solCount(other) === left, "the address opened elsewhere gives the same run");
  // Forget and change an answer from the question list.
  await chooseQuestion(p, "Size");
  await p.key("a");
  const two = await hash(p);
  await chooseQuestion(p, "Colour");
  await p.click("#forget");
  const sizeOnly = await hash(p);
  check(sizeOnly === "#run=f." + two.split(".")[2], "forgetting Colour leaves the Size answer alone: " + sizeOnly);
  await p.click("#undo");
  await chooseQuestion(p, "Colour");
  await p.key("b");
  const changed = await hash(p);
  check(changed.split(".").length === 3 && changed !== two && changed.split(".")[2] === two.split(".")[2],
    "changing Colour's answer keeps it in its place: " + two + " -> " + changed);
}

async function identified(p) {
  for (const rule of ["f", "s"]) {
    await p.goto(url(sampleSite, "#run=" + rule));
    await p.type("c");  // Fruit: an acorn in a cup
    check(await title(p) === "Identified: English oak", "one solution left (" + rule + ") says Identified: " + await title(p));
    check(await p.eval("!document.getElementById('identified').hidden && /Quercus robur/.test(document.getElementById('identified').textContent)"),
      "the solution identified is shown with its own examples: " + await text(p, "#identified"));
    check(await p.eval("document.getElementById('message').className !== 'warning'"), "no warning when identified");
    check(await focused(p) === "question-title", "the focus is on Identified");
  }
}

async function picturesLargeAndEnlarged(p) {
  await p.goto(url(sampleSite));
  await p.until("[...document.querySelectorAll('#examples img')].every((i) => i.complete)");
  const sizes = await p.eval("[...document.querySelectorAll('#examples img')].map((i) => [i.naturalWidth, i.getBoundingClientRect().width, getComputedStyle(i).imageRendering])");
  check(sizes.length > 0, "the first question shows pictures");
  for (const [natural, drawn, rendering] of sizes) {
    check(drawn >= natural, "a picture is drawn at " + drawn + " px, stored " + natural);
    check(rendering === "auto", "a picture is scaled smoothly: " + rendering);
  }
  await p.click("#examples button.picture");
  check(await p.eval("document.getElementById('picture-view').open"), "a click on a picture opens it enlarged");
  const big = await p.eval("(() => { const i = document.getElementById('picture-big'); return [i.naturalWidth, i.getBoundingClientRect().width]; })()");
  check(big[1] >= 2 * big[0], "the enlarged picture is at least twice its stored size: " + big);
  if (shots) await p.screenshot(path.join(shots, "desktop-picture-enlarged.png"));
  await p.key("Escape");
  check(!(await p.eval("document.getElementById('picture-view').open")), "Escape closes the picture");
}

// Every control in the accessibility tree has a name, none a bare "?",
// "Show" or "Clear", and those that act on a question name it.
async function namedControls(p, where) {
  const nodes = await p.axTree();
  const roles = new Set(["button", "textbox", "searchbox", "combobox", "listbox", "checkbox", "option", "link",
    "spinbutton", "menuitem", "radio", "slider", "switch", "tab", "disclosuretriangle"]);
  let controls = 0;
  for (const n of nodes) {
    if (n.ignored || !n.role || !roles.has(n.role.value)) continue;
    ++controls;
    const name = (n.name && n.name.value || "").trim();
    check(name !== "" && !["?", "Show", "Clear"].includes(name), where + ": a " + n.role.value + " is named " + JSON.stringify(name));
  }
  check(controls > 5, where + ": the tree lists the controls (" + controls + ")");
  const q = await p.eval("document.getElementById('question-title').textContent");
  for (const id of ["skip", "clear"]) {
    const name = await p.eval(`document.getElementById('${id}').getAttribute('aria-label')`);
    check(name.includes(q), where + ": " + id + " names the question: " + name);
  }
  const pick = await p.eval("(document.querySelector('#examples .pick') || {}).ariaLabel || ''");
  check(pick.includes(q), where + ": an example's button names its question: " + pick);
}

async function accessibility(p) {
  await p.goto(url(longSite));
  check(await p.eval("document.documentElement.lang") === "de-CH", "the page's language is the export's");
  const live = await p.eval("[...document.querySelectorAll('[aria-live]')].map((e) => e.id).sort().join(' ')");
  check(live === "counts message", "only the counts and the message are live: " + live);
  await namedControls(p, "at Start");
  // After each step the focus is on the new question's heading.
  const steps = [["answer", () => p.key("a")], ["skip", () => p.key(".")], ["undo", () => p.key("z", { ctrl: true })],
    ["redo", () => p.key("z", { ctrl: true, shift: true })], ["clear", () => p.key("?")]];
  for (const [what, act] of steps) {
    await act();
    check(await focused(p) === "question-title", "after " + what + " the focus is on the question's heading, not " + await focused(p));
    const best = await p.eval("(() => { const b = document.getElementById('question-title').textContent; return b; })()");
    check(best !== "", "after " + what + " the heading names the question");
  }
  await namedControls(p, "after steps");
  await p.goto(url(sampleSite));
  await p.type("f");  // a question with a branch
  await namedControls(p, "sample key");
  await p.click("#solutions li:not(.eliminated) button");
  await namedControls(p, "a solution's page");
}

async function solutionPage(p) {
  await p.goto(url(sampleSite));
  await p.type("c");  // English oak is identified, every other eliminated by Fruit
  await p.eval("document.getElementById('show-eliminated').click()");
  await p.click("#solutions li.eliminated button");
  check(await p.eval("document.getElementById('solution-page').open"), "a solution's page opens from the list");
  check(await focused(p) === "solution-title", "the focus is on the solution's title");
  const page = await p.eval("document.getElementById('solution-page').textContent");
  check(/Eliminated/.test(page) && /eliminated it/.test(page), "the page says the Fruit answer eliminated it");
  check(/Its own examples/.test(page), "the page shows its own examples");
  const oak = await p.eval("TARSEL_KEY.info.recno[TARSEL_KEY.info.title.indexOf('English oak')]");
  await p.eval(`(() => { const s = document.getElementById('compare'); s.value = '${oak}'; s.dispatchEvent(new Event('change')); })()`);
  const rows = await p.eval("document.querySelectorAll('#differences tr').length");
  check(rows > 1, "two solutions compared list the questions that tell them apart: " + rows);
  if (shots) await p.screenshot(path.join(shots, "desktop-solution-page.png"));
  await p.key("Escape");
  // A solution's own pictures.
  await p.goto(url(longSite));
  await p.eval("document.getElementById('solutions-panel').open = true");
  await p.click("#solutions button");
  check(await p.eval("document.querySelectorAll('#solution-page .own-examples img').length") === 1, "Taxon 1's page shows its picture");
  await p.key("Escape");
}

async function phone(browser) {
  const p = await browser.newPage({ width: 390, height: 800, mobile: true, scale: 2 });
  await p.goto(url(longSite));
  check(!(await p.eval("document.getElementById('solutions-panel').open")), "on a phone the solutions start folded");
  const skipTop = await p.eval("document.getElementById('skip').getBoundingClientRect().top");
  check(skipTop < 400, "on a phone Skip is near the top: " + skipTop);
  const height = await p.eval("document.documentElement.scrollHeight");
  check(height < 4000, "on a phone a 506-solution key's page is " + height + " px long");
  await p.eval("document.getElementById('solutions-panel').open = true; document.getElementById('questions-panel').open = true");
  const small = await p.eval(`[...document.querySelectorAll('button, select, input, summary, [role=option]')]
    .filter((e) => e.getClientRects().length && !e.closest('[hidden]') && e.type !== 'checkbox')
    .map((e) => [e.id || e.className || e.textContent.slice(0, 20), e.getBoundingClientRect().height, e.getBoundingClientRect().width])
    .filter(([, h, w]) => h < 44 || w < 44)`);
  check(small.length === 0, "every control is at least 44 px: " + JSON.stringify(small.slice(0, 5)));
  await p.eval("document.getElementById('solutions-panel').open = false; document.getElementById('questions-panel').open = false");
  await p.tap("#examples .pick");
  check(await solCount(p) < 506, "a tap answers");
  if (shots) {
    const s = await browser.newPage({ width: 390, height: 800, mobile: true, scale: 2 });
    await s.goto(url(sampleSite));
    await s.type("f");
    await s.screenshot(path.join(shots, "phone-run.png"));
    await chooseQuestion(s, "leaf");
    await s.eval("document.getElementById('questions-panel').scrollIntoView()");
    await s.screenshot(path.join(shots, "phone-question-list-filtered.png"));
    await s.eval("document.getElementById('solutions-panel').open = true");
    await s.click("#solutions li:not(.eliminated) button");
    await s.screenshot(path.join(shots, "phone-solution-page.png"));
    await s.key("Escape");
    await s.goto(url(sampleSite, "#run=f"));
    await s.until("[...document.querySelectorAll('#examples img')].every((i) => i.complete)");
    await s.tap("#examples button.picture");
    await s.screenshot(path.join(shots, "phone-picture-enlarged.png"));
  }
}

// Served over HTTP: every request of the page succeeds, the favicon's too.
async function served(browser) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const file = path.join(longSite, decodeURIComponent(req.url.split("?")[0]).replace(/^\/$/, "/index.html"));
    requests.push(req.url);
    if (!file.startsWith(longSite) || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    const type = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".png": "image/png" }[path.extname(file)];
    res.writeHead(200, { "Content-Type": type || "application/octet-stream" });
    res.end(fs.readFileSync(file));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const p = await browser.newPage();
  await p.goto("http://127.0.0.1:" + server.address().port + "/");
  await new Promise((r) => setTimeout(r, 500));
  check(p.console.length === 0, "served, the page writes nothing to the console: " + p.console.join("; "));
  check(requests.includes("/favicon.svg"), "the page asks for its own favicon: " + requests.join(" "));
  const footer = await text(p, "footer");
  check(/Credits C/.test(footer) && /Licence: Licence L/.test(footer), "the credits and licence are shown: " + footer);
  server.close();
}

// Size, numeric (small below 10, big from 10), takes a typed value.
async function numericValue(p) {
  await p.goto(url(longSite));
  await chooseQuestion(p, "Size");
  check(await p.eval("!document.getElementById('number-box').hidden"), "a numeric question shows its number box");
  check(/small: below 10; big: from 10/.test(await text(p, "#number-range")), "the box says the ranges: " + await text(p, "#number-range"));
  await p.type("12,5");
  check(await p.eval("document.getElementById('number').value") === "12,5", "digits typed go into the box");
  await p.key("Enter");
  check((await hash(p)).endsWith("." + (44).toString(36)), "12,5 answers big: " + await hash(p));
  await p.key("z", { ctrl: true });
  await chooseQuestion(p, "Size");
  await p.click("#number");
  await p.type("9.99");
  await p.click("#number-answer");
  check((await hash(p)).endsWith("." + (45).toString(36)), "9.99 answers small: " + await hash(p));
  await p.key("z", { ctrl: true });
  await chooseQuestion(p, "Size");
  await p.click("#number");
  await p.type("ten");
  await p.key("Enter");
  check(/not a number/.test(await text(p, "#message")) && await hash(p) === "#run=f", "a word is refused: " + await text(p, "#message"));
  await namedControls(p, "a numeric question");
}

// The label of the example `text` of the question on display.
const labelOf = (p, text) => p.eval(`[...document.querySelectorAll('#examples .pick')]
  .find((b) => b.querySelector('.text').textContent === ${JSON.stringify(text)}).querySelector('.letter').textContent`);
// The solutions listed, each with the mismatches it shows.
const listed = (p) => p.eval(`Object.fromEntries([...document.querySelectorAll('#solutions li')]
  .map((li) => [li.querySelector('.name').textContent, li.querySelector('.mismatches').textContent]))`);

// Mismatches allowed, set with the control by its keys: the English oak
// given a wrong Leaf margin stays with "1 mismatch" at 1, a reload keeps
// it, its page says so, and 0 again eliminates it.
async function mismatchesAllowed(p, browser) {
  await p.goto(url(sampleSite, "#run=f"));
  await chooseQuestion(p, "Leaf margin");
  await p.type((await labelOf(p, "toothed")).toLowerCase());  // the oak's is lobed
  check(await hash(p) === "#run=f.0c", "toothed (12, c in base 36) is kept in the address as 0c: " + await hash(p));
  check(!("English oak" in await listed(p)), "with no mismatch allowed the oak is eliminated");
  await p.click("#tolerance");
  await p.key("ArrowDown");
  await p.key("Enter");
  check(await hash(p) === "#run=f1.0c", "one mismatch allowed is kept in the address: " + await hash(p));
  check((await listed(p))["English oak"] === "1 mismatch", "the oak is back with 1 mismatch: " + JSON.stringify(await listed(p)));
  const left = await solCount(p);
  await p.reload();
  check(await p.eval("document.getElementById('tolerance').value") === "1", "a reload keeps one mismatch allowed");
  check(await hash(p) === "#run=f1.0c" && await solCount(p) === left, "a reload keeps the run: " + await hash(p));
  check((await listed(p))["English oak"] === "1 mismatch", "after the reload the oak still shows 1 mismatch");
  await p.eval("document.getElementById('solutions-panel').open = true");
  await p.click("#solutions li[data-recno='12'] button");
  check(/Still possible, with 1 mismatch \(1 allowed\)/.test(await text(p, "#solution-standing")), "the oak's page says it has 1 mismatch: " + await text(p, "#solution-standing"));
  check(/Leaf margin.*toothed.*lobed.*a mismatch/.test(await text(p, "#solution-page table")), "the oak's page calls Leaf margin a mismatch");
  await p.key("Escape");
  await chooseQuestion(p, "Fruit");
  await p.type((await labelOf(p, "an acorn in a cup")).toLowerCase());
  const named = await listed(p);
  check(named["English oak"] === "1 mismatch" && Object.values(named).every((m) => m === "1 mismatch"),
    "after the acorn every solution left has 1 mismatch: " + JSON.stringify(named));
  if (shots) {
    await p.screenshot(path.join(shots, "desktop-mismatches.png"));
    const phonePage = await browser.newPage({ width: 390, height: 800, mobile: true, scale: 2 });
    await phonePage.goto(url(sampleSite, await hash(p)));
    await phonePage.eval("document.getElementById('solutions-panel').open = true");
    await phonePage.screenshot(path.join(shots, "phone-mismatches.png"));
    await phonePage.eval("document.getElementById('solutions-panel').scrollIntoView()");
    await phonePage.screenshot(path.join(shots, "phone-mismatches-list.png"));
  }
  await namedControls(p, "with mismatches allowed");
  await p.click("#tolerance");
  await p.key("ArrowUp");
  await p.key("Enter");
  check(await hash(p) === "#run=f.0c.l" && await solCount(p) === 0, "none allowed again, the oak is gone: " + await hash(p));
  // A second wrong answer (Fruit: a woody cone, 19) takes it past one allowed.
  await p.goto(url(sampleSite, "#run=f1.0c.j"));
  await p.eval("document.getElementById('solutions-panel').open = true; document.getElementById('show-eliminated').click()");
  await p.click("#solutions li[data-recno='12'] button");
  check(await text(p, "#solution-standing") === "Eliminated: 2 mismatches, more than the 1 allowed.",
    "the oak's page says why it is gone: " + await text(p, "#solution-standing"));
  const verdicts = await p.eval("[...document.querySelectorAll('#solution-page table tr')].slice(1).map((tr) => tr.firstChild.textContent + ': ' + tr.lastChild.textContent).join('; ')");
  check(verdicts === "Leaf margin: a mismatch; Fruit: eliminated it", "the first wrong answer is a mismatch, the second eliminated it: " + verdicts);
  await p.key("Escape");
}

async function desktopShots(p) {
  await p.goto(url(sampleSite));
  await p.type("f");
  await p.screenshot(path.join(shots, "desktop-run.png"));
  await p.click("#question-filter");
  await p.type("leaf");
  await p.key("ArrowDown");
  await p.screenshot(path.join(shots, "desktop-question-list-filtered.png"));
}

// A check that waits for ever fails the test instead of holding it.
setTimeout(() => { console.log("FAILED: the checks did not end within 5 minutes"); process.exit(1); }, 300000).unref();

(async () => {
  const browser = Browser.launch();
  try {
    const p = await browser.newPage();
    await typingEveryExample(p);
    await questionListMovesWithoutSwitching(p);
    await theRunIsKept(p, browser);
    await identified(p);
    await picturesLargeAndEnlarged(p);
    await accessibility(p);
    await solutionPage(p);
    await phone(browser);
    await served(browser);
    await numericValue(p);
    await mismatchesAllowed(p, browser);
    if (shots) await desktopShots(p);
    check(p.console.length === 0, "nothing in the console: " + p.console.join("; "));
  } finally {
    await browser.close();
  }
  console.log(checks + " checks, " + failures + " failed");
  process.exit(failures ? 1 : 0);
})().catch((e) => { console.log("FAILED: " + (e.stack || String(e))); process.exit(1); });
