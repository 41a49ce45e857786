// Loads the page at the address given, waits for its first question, and
// prints its document, then "console:" and each line the page wrote to its
// console (a failed request of the page's own files included).
"use strict";
const { Browser } = require("./cdp.js");

(async () => {
  const browser = Browser.launch();
  try {
    const page = await browser.newPage();
    await page.goto(process.argv[2]);
    await page.until("document.getElementById('sol-count').textContent !== 'Sol ='", 60000);
    process.stdout.write(await page.eval("document.documentElement.outerHTML") + "\n");
    process.stdout.write("console:\n" + page.console.map((l) => l + "\n").join(""));
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
