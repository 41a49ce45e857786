// The page's engine (engine.js) on an exported key's data, in node: prints
// the question each best-question rule proposes at Start, one line per
// rule: "RULE RECNO" (0 for none).
//
//   node ties.js SITE
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const site = process.argv[2];
const context = { window: {} };
context.globalThis = context;
vm.createContext(context);
for (const file of ["key-data.js", "engine.js"])
  vm.runInContext(fs.readFileSync(path.join(site, file), "utf8"), context, { filename: file });
const run = new context.window.TarselRun(context.window.TARSEL_KEY);
for (const rule of ["fewest", "spread"]) console.log(rule + " " + (run.best(rule).question || 0));
