// Loads the page at the address given (with ?selftest=...), lets its
// scripted runs finish, reloads included, and prints the trace they wrote,
// then "console:" and each line the page wrote to its console.
"use strict";
const { Browser } = require("./cdp.js");

(async () => {
  const browser = Browser.launch();
  try {
    const page = await browser.newPage();
    await page.goto(process.argv[2]);
    await page.until("document.getElementById('trace') && document.getElementById('trace').dataset.done === '1'", 600000);
    process.stdout.write(await page.eval("document.getElementById('trace').textContent"));
    process.stdout.write("console:\n" + page.console.map((l) => l + "\n").join(""));
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
